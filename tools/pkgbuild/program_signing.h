// Authenticode signatures of the package's programs, made and verified with
// osslsigncode (Debian's package of that name). osslsigncode is found once, by
// the absolute folders of PATH, and run by that full path with its arguments as
// a list (no shell), without a terminal, each run bounded. A signing key's
// password never goes on a command line: it comes from a file or from standard
// input and reaches osslsigncode through a pipe. The signer's name is read from
// the signature itself (libcrypto).
// The native build does all of this; the Windows build of qel_pack reads the
// signer (crypt32) but signs and verifies nothing (signtool does that there)
// and says so.
#pragma once

#include <memory>
#include <string>

// What `qel_pack build` signs with.
struct SigningRequest {
  std::string certificate;   // the signer's certificate, PEM or DER (a PEM file may add its chain)
  std::string key;           // its private key, PEM or DER, encrypted or not
  std::string passwordFile;  // the key's password in the first line of a file, or empty
  std::string timestampUrl;  // an RFC 3161 time-stamp authority (http:// or https://), or empty
};

class ProgramSigner {
 public:
  ProgramSigner();
  ~ProgramSigner();  // wipes the password
  ProgramSigner(const ProgramSigner&) = delete;
  ProgramSigner& operator=(const ProgramSigner&) = delete;

  // Before the build reads its pass phrase: osslsigncode is there, the
  // certificate and the key can be read. False with the reason in *why.
  bool Prepare(const SigningRequest& request, std::string* why);
  // After the pass phrase: the key's password from the file, or the next line
  // of standard input when the key is encrypted and no file was given; the key
  // opens with it and belongs to the certificate. False with the reason.
  bool Unlock(std::string* why);
  // Signs `in` into `out` (SHA-256, time-stamped when asked); `out` must not
  // exist. False with the reason.
  bool Sign(const std::string& in, const std::string& out, std::string* why) const;

  // The certificate's subject, as check reports a signer: "CN=..., O=..., C=...".
  const std::string& signer() const;
  const std::string& timestampUrl() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What check finds of a program's Authenticode signature.
struct SignatureReport {
  bool checked = false;   // osslsigncode ran (false: why says why not)
  bool verifies = false;  // the signature is whole and its chain ends in a trusted root
  std::string signer;     // the signing certificate's subject; empty when it cannot be read
  std::string why;        // why it does not verify, or why it was not checked
};

// Checks the signature of the program at `path`, whose certificate table holds
// `signature` (PKCS#7 SignedData, DER). `caFile` names the trusted roots (PEM);
// empty for the system's.
SignatureReport VerifyProgramSignature(const std::string& path, const std::string& signature,
                                       const std::string& caFile);

// The subject of the certificate that signed `signature`; empty when it cannot
// be read.
std::string SignatureSigner(const std::string& signature);
