/*
 * Signs programs and verifies their Authenticode signatures, in two implementations chosen by
 * _WIN32. Outside Windows the calls go Prepare, Unlock, Sign: Prepare checks the files and learns
 * whether the key is encrypted, Unlock gets and tries the password, and Sign runs osslsigncode,
 * with State carrying the request, certificate and password between them. VerifyProgramSignature
 * runs the same tool through RunTool, and ToolReason makes one line of an answer that is not
 * success. On Windows signing and verifying are refused with a reason, and just the signer's name
 * is read from the signature.
 */
#include "tools/pkgbuild/program_signing.h"

#include <vector>

#include "tools/pkgbuild/pass_phrase_input.h"

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "framework/file_io.h"

// POSIX leaves this declaration to the program; RunTool hands it on so that the tool gets this
// process's environment.
extern char** environ;
#endif

namespace {

// How long one run of osslsigncode may take: a time stamp asks a server on the
// network, a verification may fetch revocation lists.
constexpr int kOsslsigncodeBoundSeconds = 180;

}  // namespace

#ifdef _WIN32

namespace {

// These deleters let unique_ptr release the handles on each early return of SignatureSigner.
struct StoreCloser {
  void operator()(void* store) const { CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
struct MessageCloser {
  void operator()(void* message) const { CryptMsgClose(static_cast<HCRYPTMSG>(message)); }
};
struct CertificateFreer {
  void operator()(const CERT_CONTEXT* certificate) const { CertFreeCertificateContext(certificate); }
};

}  // namespace

// Both stay empty here, since Prepare stores nothing; they give the accessors something to return
// a reference to.
struct ProgramSigner::State {
  std::string signer;
  std::string timestampUrl;
};

ProgramSigner::ProgramSigner() : state_(new State) {}
ProgramSigner::~ProgramSigner() = default;

bool ProgramSigner::Prepare(const SigningRequest&, std::string* why) {
  *why = "qel_pack.exe signs nothing: sign qel_inst.exe, DUNZIP32.DLL and DZIP32.DLL with signtool "
         "in the --programs folder before the build, or build with the native qel_pack";
  return false;
}
// Fails with Prepare's reason, so the caller reads the same advice whichever of the two it calls.
bool ProgramSigner::Unlock(std::string* why) { return Prepare(SigningRequest(), why); }
bool ProgramSigner::Sign(const std::string&, const std::string&, std::string* why) const {
  *why = "qel_pack.exe signs nothing";
  return false;
}
const std::string& ProgramSigner::signer() const { return state_->signer; }
const std::string& ProgramSigner::timestampUrl() const { return state_->timestampUrl; }

SignatureReport VerifyProgramSignature(const std::string&, const std::string& signature,
                                       const std::string&) {
  SignatureReport report;
  report.signer = SignatureSigner(signature);
  report.why = "qel_pack.exe does not verify signatures (signtool verify /pa does on Windows, the "
               "native qel_pack check with osslsigncode)";
  return report;
}

// The signer's subject as Windows shows a publisher, most specific first.
std::string SignatureSigner(const std::string& signature) {
  // The blob's pointer type is not const, though the query just reads the bytes, hence the cast.
  CRYPT_DATA_BLOB blob = {static_cast<DWORD>(signature.size()),
                          reinterpret_cast<BYTE*>(const_cast<char*>(signature.data()))};
  HCERTSTORE rawStore = nullptr;
  HCRYPTMSG rawMessage = nullptr;
  if (signature.empty() ||
      !CryptQueryObject(CERT_QUERY_OBJECT_BLOB, &blob, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, nullptr, nullptr, nullptr, &rawStore,
                        &rawMessage, nullptr)) {
    return std::string();
  }
  const std::unique_ptr<void, StoreCloser> store(rawStore);
  const std::unique_ptr<void, MessageCloser> message(rawMessage);
  DWORD size = 0;
  // Asked twice, first for the size and then for the data. The answer identifies the signer's
  // certificate by issuer and serial number, and CertFindCertificateInStore uses it to pick that
  // one from the certificates the message carries.
  if (!CryptMsgGetParam(rawMessage, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size) || size == 0) {
    return std::string();
  }
  std::vector<BYTE> info(size);
  if (!CryptMsgGetParam(rawMessage, CMSG_SIGNER_CERT_INFO_PARAM, 0, info.data(), &size)) return std::string();
  const std::unique_ptr<const CERT_CONTEXT, CertificateFreer> certificate(CertFindCertificateInStore(
      rawStore, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_CERT, info.data(), nullptr));
  if (!certificate) return std::string();
  // A name is stored from the general to the specific, country before common name; the reverse
  // flag turns that round.
  const DWORD flags = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
  CERT_NAME_BLOB* subject = &certificate->pCertInfo->Subject;
  // The length includes the closing zero, so 1 means an empty name. The zero is written into the
  // string and cut off by the resize.
  const DWORD length = CertNameToStrA(X509_ASN_ENCODING, subject, flags, nullptr, 0);
  if (length <= 1) return std::string();
  std::string text(length, '\0');
  CertNameToStrA(X509_ASN_ENCODING, subject, flags, &text[0], length);
  text.resize(length - 1);
  // The name comes from the file, and a control character in it could break the one-line output.
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

#else

namespace {

// The free function is a template argument, so the smart pointers below store no pointer to it.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Freer<PKCS7, PKCS7_free>>;

// osslsigncode's full path, found once among the absolute folders of PATH (a
// relative entry, the current folder among them, never counts); empty when
// none has it.
const std::string& OsslsigncodePath() {
  // The static is set up once, on the first call, so a later change of PATH has no effect.
  static const std::string path = [] {
    const char* variable = std::getenv("PATH");
    const std::string folders = variable != nullptr && *variable != '\0' ? variable : "/usr/bin:/bin";
    // "/usr/bin:/bin" has 13 characters and gives the starts 0 and 9; then start becomes 14 and
    // the loop ends.
    for (size_t start = 0; start <= folders.size();) {
      size_t end = folders.find(':', start);
      if (end == std::string::npos) end = folders.size();
      const std::string folder = folders.substr(start, end - start);
      start = end + 1;
      if (folder.empty() || folder[0] != '/') continue;
      const std::string candidate = folder + "/osslsigncode";
      struct stat st;
      // A folder can pass the X_OK test too, so the regular-file test is needed. stat follows
      // links, so a link to the program counts.
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    return std::string();
  }();
  return path;
}

const char kNoOsslsigncode[] = "osslsigncode is not installed (Debian package osslsigncode)";

// status means something once started and ended are both true, and is -1 when a signal ended the
// program. When the spawn itself fails, output holds the system's error text.
struct ToolRun {
  bool started = false;
  bool ended = false;  // by itself, within the bound
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs `program` with `arguments` (no shell), in a session of its own so that
// it has no terminal to ask on, `input` on its standard input (small: it is
// written before the output is read); ended with everything it started when it
// outlives the bound.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& input) {
  ToolRun run;
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  // O_CLOEXEC keeps these descriptors out of the program, while the copies made by adddup2 stay
  // open in it. If it inherited in[1], its own standard input would never come to an end.
  if (pipe2(in, O_CLOEXEC) != 0) return run;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The new session also makes the program the leader of a process group numbered by its pid,
  // which the kill(-pid) below relies on.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::vector<std::string> texts = {program};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into texts, which therefore must not change before the spawn has returned.
  for (std::string& text : texts) argv.push_back(&text[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // With out[1] still open here, the read loop would never see the end of the output.
  close(in[0]);
  close(out[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    run.output = std::strerror(spawned);
    return run;
  }
  run.started = true;

  struct sigaction ignore = {}, before = {};
  ignore.sa_handler = SIG_IGN;
  // A program that exits without reading its input would otherwise end this process by SIGPIPE;
  // ignored, the write fails and the loop stops. This is set after the spawn because an ignored
  // signal would be inherited, and it holds for the whole process, so the old handling is put back
  // below.
  sigaction(SIGPIPE, &ignore, &before);
  for (size_t done = 0; done < input.size();) {
    const ssize_t wrote = write(in[1], input.data() + done, input.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  close(in[1]);
  sigaction(SIGPIPE, &before, nullptr);

  // One deadline for all the reading, on a clock that changes of the system time do not move; a
  // program that keeps printing does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kOsslsigncodeBoundSeconds);
  bool killed = false;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    // Once the time is used up poll is not called, and the 0 leads to the kill below, as an error
    // of poll does.
    struct pollfd wait = {out[0], POLLIN, 0};
    const int ready = left > 0 ? poll(&wait, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(-pid, SIGKILL);
      killed = true;
      break;
    }
    const ssize_t got = read(out[0], buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    // 0 comes when the last holder of the write end has closed it, which includes processes the
    // tool started.
    if (got <= 0) break;
    // Output past 1 MiB is still read, so that the program does not block on a full pipe, but it
    // is dropped. The test comes before the append, so the text can exceed the limit by up to 4095
    // bytes.
    if (run.output.size() < (1u << 20)) run.output.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  // Waits in both cases, since a killed program has to be reaped as well; a signal that interrupts
  // the wait repeats it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.ended = !killed;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The lines of osslsigncode's output, trimmed, without the empty ones and the
// entries of libcrypto's error queue ("4030D7...:error:...").
std::vector<std::string> ToolLines(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const size_t colon = line.find(":error:");
    // Drops the line when nothing but hex digits stands before ":error:". "4030D7:error:x" goes,
    // while "Sign:error:x" stays.
    if (colon != std::string::npos && line.find_first_not_of("0123456789ABCDEFabcdef") == colon) continue;
    lines.push_back(line);
  }
  return lines;
}

// What an answer of osslsigncode that is not success says, in one line.
std::string ToolReason(const ToolRun& run, bool verifying) {
  // Goes from the outside in: not started, not ended in time, then what the text says, and the
  // bare exit status when no line helps.
  if (!run.started) return std::string("osslsigncode could not be started: ") + run.output;
  if (!run.ended) {
    return std::string("osslsigncode did not end within ") + std::to_string(kOsslsigncodeBoundSeconds) +
           " s and was ended";
  }
  const std::vector<std::string> lines = ToolLines(run.output);
  if (verifying) {
    // Looked for in the whole output first, so that a changed file is named as the cause whatever
    // other errors are printed with it.
    if (run.output.find("MISMATCH") != std::string::npos) {
      return "the file was changed after it was signed: its digest is not the signed one";
    }
    for (const std::string& line : lines) {
      if (line == "No signature found") return "no signature found";
      // The first line with this prefix decides, and its 7 characters are cut from the reason.
      if (line.compare(0, 7, "Error: ") != 0) continue;
      std::string reason = line.substr(7);
      if (reason.find("self-signed") != std::string::npos || reason.find("local issuer") != std::string::npos) {
        reason += " (its root is not trusted here: --ca-file names the roots to trust)";
      }
      return reason;
    }
    // A pass of its own, so that an "Error: " line wins even when a line with "failed" comes
    // before it.
    for (const std::string& line : lines) {
      if (line != "Failed" && line.find("failed") != std::string::npos) return line;
    }
  } else {
    // The first line that says something: not the progress, not the verdict.
    for (const std::string& line : lines) {
      if (line != "Failed" && line.compare(0, 14, "Connecting to ") != 0 &&
          line.find("pass phrase:") == std::string::npos) {
        return line;
      }
    }
  }
  return std::string("osslsigncode ") + (verifying ? "verify" : "sign") + " answered " +
         std::to_string(run.status);
}

std::string SubjectText(X509_NAME* name) {
  std::string text;
  // Most specific first, as Windows shows a publisher: "CN=..., O=..., C=...".
  for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
    X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
    const int nid = OBJ_obj2nid(object);
    std::string field;
    // The library's short name for this field is ST, where Windows writes S.
    if (nid == NID_stateOrProvinceName) {
      field = "S";
    } else if (nid != NID_undef) {
      field = OBJ_nid2sn(nid);
    } else {
      // A field the library does not know is shown by its dotted number, which the last argument
      // asks for.
      char oid[80] = {};
      OBJ_obj2txt(oid, sizeof(oid), object, 1);
      field = oid;
    }
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    // A value that cannot be converted shows as "?". utf8 is then still null, which OPENSSL_free
    // accepts.
    std::string value = length >= 0 ? std::string(reinterpret_cast<char*>(utf8), length) : "?";
    OPENSSL_free(utf8);
    // Bytes from 0x80 on are kept, as they belong to UTF-8 sequences.
    for (char& c : value) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    if (!text.empty()) text += ", ";
    text += field + "=" + value;
  }
  return text;
}

// The password callback of libcrypto: notes that the key asked for one.
struct PasswordAsk {
  // Borrowed, and null when there is no password to give. The callback then just notes the
  // question and refuses, which is how Prepare tells an encrypted key from a file that holds no
  // key.
  const std::string* password = nullptr;
  bool asked = false;
};

int GivePassword(char* buffer, int size, int, void* user) {
  PasswordAsk* ask = static_cast<PasswordAsk*>(user);
  ask->asked = true;
  // A password longer than the buffer is refused, not cut, as a cut one would be a different
  // password. The length returned counts no closing zero, and none is written.
  if (ask->password == nullptr || ask->password->size() > static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, ask->password->data(), ask->password->size());
  return static_cast<int>(ask->password->size());
}

// Tries PEM, then DER. Null stands for a file that does not open as well as for one without a
// certificate, so Prepare asks FileReadable first to tell them apart.
X509Ptr ReadCertificateFile(const std::string& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "rb"));
  if (!bio) return nullptr;
  X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  // The first attempt has consumed input, so the file is rewound; for a file BIO, 0 is the answer
  // of success.
  if (!certificate && BIO_reset(bio.get()) == 0) certificate.reset(d2i_X509_bio(bio.get(), nullptr));
  // A failed attempt leaves entries in the library's error queue even when the next succeeds, and
  // a later call could take them for its own.
  ERR_clear_error();
  return certificate;
}

// Tries PEM, then encrypted PKCS#8 in DER, then a plain key in DER. Once a password has been asked
// for, the format is known and a failure is the password's, so the later attempts are skipped.
KeyPtr ReadKeyFile(const std::string& path, PasswordAsk* ask) {
  BioPtr bio(BIO_new_file(path.c_str(), "rb"));
  if (!bio) return nullptr;
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, GivePassword, ask));
  if (!key && !ask->asked && BIO_reset(bio.get()) == 0) {
    key.reset(d2i_PKCS8PrivateKey_bio(bio.get(), nullptr, GivePassword, ask));
  }
  if (!key && !ask->asked && BIO_reset(bio.get()) == 0) key.reset(d2i_PrivateKey_bio(bio.get(), nullptr));
  ERR_clear_error();
  return key;
}

bool FileReadable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

}  // namespace

// Filled by Prepare, except for the password, which comes from Unlock and is kept for the calls of
// Sign. While encrypted is false, Unlock has nothing to do and Sign sends no password.
struct ProgramSigner::State {
  SigningRequest request;
  X509Ptr certificate;
  bool encrypted = false;
  std::string password;
  std::string signer;
};

ProgramSigner::ProgramSigner() : state_(new State) {}
// The password stays in memory for the signer's whole life, so it is overwritten here.
ProgramSigner::~ProgramSigner() { WipeText(&state_->password); }

bool ProgramSigner::Prepare(const SigningRequest& request, std::string* why) {
  state_->request = request;
  if (OsslsigncodePath().empty()) {
    *why = std::string(kNoOsslsigncode) + ": nothing can be signed";
    return false;
  }
  if (!FileReadable(request.certificate)) {
    *why = "--sign-cert " + request.certificate + ": cannot be read";
    return false;
  }
  state_->certificate = ReadCertificateFile(request.certificate);
  if (!state_->certificate) {
    *why = "--sign-cert " + request.certificate + ": not a certificate (PEM or DER)";
    return false;
  }
  state_->signer = SubjectText(X509_get_subject_name(state_->certificate.get()));
  if (!FileReadable(request.key)) {
    *why = "--sign-key " + request.key + ": cannot be read";
    return false;
  }
  PasswordAsk ask;
  // No password is offered yet. An encrypted key therefore comes back null with asked set, which
  // is no error here, and its match with the certificate is left to Unlock.
  KeyPtr key = ReadKeyFile(request.key, &ask);
  state_->encrypted = ask.asked;
  if (!key && !ask.asked) {
    *why = "--sign-key " + request.key + ": not a private key (PEM or DER)";
    return false;
  }
  // Tested even for a key that needs no password, so a wrong path is reported before any signing.
  if (!request.passwordFile.empty() && !FileReadable(request.passwordFile)) {
    *why = "--sign-pass-file " + request.passwordFile + ": cannot be read";
    return false;
  }
  if (key && X509_check_private_key(state_->certificate.get(), key.get()) != 1) {
    ERR_clear_error();
    *why = "--sign-key " + request.key + ": not the key of the certificate " + request.certificate;
    return false;
  }
  return true;
}

// Needs a Prepare that succeeded, as it uses the request, the certificate and the encrypted flag
// stored there.
bool ProgramSigner::Unlock(std::string* why) {
  if (!state_->encrypted) return true;
  const SigningRequest& request = state_->request;
  if (!request.passwordFile.empty()) {
    std::string text;
    if (!ReadWholeFile(request.passwordFile, &text)) {
      *why = "--sign-pass-file " + request.passwordFile + ": cannot be read";
      return false;
    }
    // The password is the first line without its end: "abc\r\n" gives "abc". Without a line end
    // the search gives npos and substr takes the whole text.
    const size_t end = text.find_first_of("\r\n");
    state_->password = text.substr(0, end);
    // The text read from the file holds the password too, so this copy is wiped as well.
    WipeText(&text);
  } else if (!ReadKeyPassword(&state_->password, why)) {
    return false;
  }
  // The key is opened just to try the password and compare it with the certificate. osslsigncode
  // later gets the key's path and opens it itself, so a wrong password shows up here and not in
  // the middle of signing.
  PasswordAsk ask;
  ask.password = &state_->password;
  KeyPtr key = ReadKeyFile(request.key, &ask);
  if (!key) {
    *why = "--sign-key " + request.key + ": does not open with the password given";
    return false;
  }
  if (X509_check_private_key(state_->certificate.get(), key.get()) != 1) {
    ERR_clear_error();
    *why = "--sign-key " + request.key + ": not the key of the certificate " + request.certificate;
    return false;
  }
  return true;
}

// Changes nothing in State, so one Unlock serves for several programs.
bool ProgramSigner::Sign(const std::string& in, const std::string& out, std::string* why) const {
  const SigningRequest& request = state_->request;
  std::vector<std::string> arguments = {"sign", "-certs", request.certificate, "-key", request.key,
                                        "-h", "sha256"};
  std::string input;
  // The password goes through standard input because the arguments of a process can be seen in the
  // process list. The newline ends the line the tool reads.
  if (state_->encrypted) {
    arguments.insert(arguments.end(), {"-readpass", "-"});
    input = state_->password + "\n";
  }
  if (!request.timestampUrl.empty()) arguments.insert(arguments.end(), {"-ts", request.timestampUrl});
  arguments.insert(arguments.end(), {"-in", in, "-out", out});
  ToolRun run = RunTool(OsslsigncodePath(), arguments, input);
  // Wiped before the result is looked at, so that both returns are covered.
  WipeText(&input);
  if (run.started && run.ended && run.status == 0) return true;
  *why = ToolReason(run, false);
  return false;
}

const std::string& ProgramSigner::signer() const { return state_->signer; }
const std::string& ProgramSigner::timestampUrl() const { return state_->request.timestampUrl; }

std::string SignatureSigner(const std::string& signature) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(signature.data());
  // d2i_PKCS7 moves the pointer it is given, hence the separate p. Bytes that do not parse, an
  // empty string among them, give null and so an empty subject.
  Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(signature.size())));
  std::string subject;
  if (pkcs7 && PKCS7_type_is_signed(pkcs7.get())) {
    // The signers are looked up among the certificates in the message itself, and nothing is
    // verified. The stack is freed below but not its certificates, which belong to pkcs7.
    STACK_OF(X509)* signers = PKCS7_get0_signers(pkcs7.get(), nullptr, 0);
    if (signers != nullptr && sk_X509_num(signers) > 0) {
      subject = SubjectText(X509_get_subject_name(sk_X509_value(signers, 0)));
    }
    sk_X509_free(signers);
  }
  ERR_clear_error();
  return subject;
}

SignatureReport VerifyProgramSignature(const std::string& path, const std::string& signature,
                                       const std::string& caFile) {
  SignatureReport report;
  // Read before the tool is looked for, so that the report names the signer even when nothing can
  // be verified.
  report.signer = SignatureSigner(signature);
  if (OsslsigncodePath().empty()) {
    report.why = std::string(kNoOsslsigncode) + ": the signature is not verified";
    return report;
  }
  std::vector<std::string> arguments = {"verify", "-in", path};
  // Without a file named, the choice of roots is left to osslsigncode.
  if (!caFile.empty()) arguments.insert(arguments.end(), {"-CAfile", caFile});
  const ToolRun run = RunTool(OsslsigncodePath(), arguments, std::string());
  // checked says that the tool came to an answer, verifies that the answer was exit status 0. A
  // run stopped at the time bound leaves both false, with the reason in why.
  report.checked = run.started && run.ended;
  report.verifies = report.checked && run.status == 0;
  if (!report.verifies) report.why = ToolReason(run, true);
  return report;
}

#endif
