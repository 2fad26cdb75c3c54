// qel_pack: makes upgrade packages and checks them.
//   qel_pack build [--programs DIR] [--code-page N] [--sign-cert CERT --sign-key KEY
//                  [--sign-pass-file FILE] [--timestamp URL]] STAGING PACKAGE
//                  (pass phrase on standard input, a key's password after it)
//   qel_pack check [--strict] [--allow FILE] [--require-signed] [--ca-file FILE] PACKAGE
// Exit codes: 0 done (build: package written; check: sound), 1 refused or
// failed (build: nothing written; check: a FAIL line, with --strict also for a
// registry change a reviewer must see that FILE does not allow, with
// --require-signed also for a program that is not signed or whose signature
// does not verify), 2 a wrong command line (an allow file that cannot be read
// or names no key included).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/file_io.h"
#include "framework/scoped_resource.h"

#include "tools/pkgbuild/pack_build.h"
#include "tools/pkgbuild/pack_check.h"
#include "tools/pkgbuild/pack_staging.h"
#include "tools/pkgbuild/pass_phrase_input.h"
#include "tools/pkgbuild/program_signing.h"
#include "ziplib/zip_code_pages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

namespace {

// One text serves both ways out: Usage prints it to standard error after a problem, and main
// prints it to standard output when help is asked for.
const char kUsage[] =
    "usage: qel_pack build [--programs DIR] [--code-page N] [--sign-cert CERT --sign-key KEY\n"
    "                      [--sign-pass-file FILE] [--timestamp URL]] STAGING PACKAGE\n"
    "       qel_pack check [--strict] [--allow FILE] [--require-signed] [--ca-file FILE] PACKAGE\n"
    "build reads the archives' pass phrase from standard input (the first line, or\n"
    "typed twice at a terminal). qel_inst.exe, DUNZIP32.DLL and DZIP32.DLL come from\n"
    "--programs DIR, else from qel_pack's own folder"
#ifdef QEL_PACK_WINDOWS_BIN
    ", else from " QEL_PACK_WINDOWS_BIN
#endif
    ".\n"
    "--code-page N: the ANSI code page of the Windows machines the package is for\n"
    "(874, 1250 to 1258; 1252, Western, when not given); names are stored in it.\n"
    "--sign-cert and --sign-key sign the three with Authenticode (SHA-256, by\n"
    "osslsigncode), time-stamped by the RFC 3161 server at --timestamp URL. The\n"
    "password of an encrypted key is the first line of --sign-pass-file FILE, else\n"
    "the line after the pass phrase on standard input; never an argument.\n"
    "check --strict fails, not only notes, the registry changes a reviewer must see:\n"
    "deletions, autostart keys and keys outside the application's. --allow FILE\n"
    "names the registry keys the package is expected to write besides those, one a\n"
    "line as regedit writes them (HKEY_CLASSES_ROOT\\.npl), # beginning a comment;\n"
    "a key covers the keys below it, and their changes stay notes. check\n"
    "--require-signed fails a program that is not signed or whose signature does\n"
    "not verify; --ca-file FILE names the roots trusted (PEM), else the system's.\n";

// Returns the exit code for a wrong command line, so that callers can write `return Usage(...)`. A
// null `problem` prints the usage text alone, for a caller that has already printed its reason or
// has none.
int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "qel_pack: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

std::string OwnFolder() {
#ifdef _WIN32
  // One byte more than the length passed below, so a terminating zero is always left in the array.
  char path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // GetModuleFileNameA returns 0 when it fails and the full buffer size when it cuts the path
  // short; both leave `self` empty, and the function then returns an empty folder.
  std::string self(path, length < MAX_PATH ? length : 0);
  const size_t slash = self.find_last_of("\\/");
#else
  char path[PATH_MAX + 1] = {};
  ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
  // readlink adds no terminating zero, so the string is built from the returned length; -1 for a
  // failure becomes an empty string rather than a huge size.
  std::string self(path, length > 0 ? static_cast<size_t>(length) : 0);
  const size_t slash = self.rfind('/');
#endif
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

// Works in three stages: the command line (exit code 2), then everything that can be found wrong
// without a secret (exit code 1, reported together), then the pass phrase, the key and the
// writing.
int Build(const std::vector<std::string>& args) {
  std::string programs;
  SigningRequest signing;
  unsigned codePage = kZipDefaultCodePage;
  std::vector<std::string> operands;
  // Options that take a value, each with the string it fills and the message for a missing value.
  // An option given twice keeps its last value.
  const struct {
    const char* option;
    std::string* value;
    const char* needs;
  } valued[] = {
      {"--programs", &programs, "--programs needs a folder"},
      {"--sign-cert", &signing.certificate, "--sign-cert needs a certificate file"},
      {"--sign-key", &signing.key, "--sign-key needs a key file"},
      {"--sign-pass-file", &signing.passwordFile, "--sign-pass-file needs a file"},
      {"--timestamp", &signing.timestampUrl, "--timestamp needs the URL of a time-stamp server"},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    bool taken = false;
    for (const auto& option : valued) {
      if (args[i] != option.option) continue;
      // An empty value is refused here, so the later empty() tests can take an empty string to
      // mean that the option was not given.
      if (i + 1 >= args.size() || args[i + 1].empty()) return Usage(option.needs);
      *option.value = args[++i];
      taken = true;
    }
    if (taken) continue;
    if (args[i] == "--code-page") {
      const std::string number = i + 1 < args.size() ? args[++i] : std::string();
      // At most five digits reach std::stoul, so it can neither throw nor overflow. Anything else
      // becomes 0: "1252" gives 1252, while "12x", "125200" or a missing number gives 0, which is
      // left to the check below.
      codePage = number.size() <= 5 && number.find_first_not_of("0123456789") == std::string::npos &&
                         !number.empty()
                     ? static_cast<unsigned>(std::stoul(number))
                     : 0;
      if (!zipIsKnownCodePage(codePage)) {
        return Usage(("--code-page takes one of the single-byte ANSI code pages of Windows: " +
                      zipKnownCodePages()).c_str());
      }
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      // --sign-pass-file was already taken by the table above. Other options that look like an
      // attempt to pass a phrase get this answer, which does not repeat the argument as the
      // unknown-option message would, since a secret may be part of it.
      if (args[i].find("pass") != std::string::npos || args[i].find("phrase") != std::string::npos) {
        return Usage("the pass phrase is read from standard input, never from the command line");
      }
      return Usage(("unknown option " + args[i]).c_str());
    } else {
      operands.push_back(args[i]);
    }
  }
  if (operands.size() != 2) return Usage("build needs STAGING and PACKAGE");
  // True when either option is given, so that the next test catches one without the other.
  const bool sign = !signing.certificate.empty() || !signing.key.empty();
  if (sign && (signing.certificate.empty() || signing.key.empty())) {
    return Usage("--sign-cert and --sign-key go together");
  }
  if (!sign && (!signing.passwordFile.empty() || !signing.timestampUrl.empty())) {
    return Usage("--sign-pass-file and --timestamp need --sign-cert and --sign-key");
  }
  const std::string& url = signing.timestampUrl;
  if (!url.empty() && url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) {
    return Usage("--timestamp needs an http:// or https:// URL");
  }
  const std::string& staging = operands[0];
  const std::string& package = operands[1];

  // From here on problems are collected rather than returned one by one, so that one run shows
  // them all before anyone is asked for a pass phrase.
  std::vector<std::string> errors;
  StagingPlan plan = ScanStaging(staging, &errors, codePage);
  const std::string folderProblem = PackageFolderProblem(package);
  if (!folderProblem.empty()) errors.push_back(folderProblem);

  std::vector<std::string> candidates;
  // A folder given with --programs is the only candidate; the tool does not fall back to the other
  // places when the programs are not in it.
  if (!programs.empty()) {
    candidates.push_back(programs);
  } else {
    candidates.push_back(OwnFolder());
#ifdef QEL_PACK_WINDOWS_BIN
    candidates.push_back(QEL_PACK_WINDOWS_BIN);
#endif
  }
  std::vector<std::string> missing;
  const std::string found = FindProgramsFolder(candidates, &missing);
  if (found.empty()) {
    errors.push_back("the programs are not found (give --programs DIR):");
    for (const std::string& line : missing) errors.push_back("  " + line);
  }
  // Declared even when nothing is signed, and outside any inner block: it must outlive
  // WritePackage, which gets its address, and its destructor wipes the key's password on every
  // return below.
  ProgramSigner signer;
  std::string why;
  if (sign && !signer.Prepare(signing, &why)) errors.push_back(why);
  if (!errors.empty()) {
    for (const std::string& line : errors) std::fprintf(stderr, "qel_pack: %s\n", line.c_str());
    std::fprintf(stderr, "qel_pack: %zu problem%s, no package written\n", errors.size(),
                 errors.size() == 1 ? "" : "s");
    return 1;
  }

  std::string phrase;
  // Must come before Unlock: both may read standard input, where the pass phrase is the first line
  // and the key's password the next.
  if (!ReadPassPhrase(&phrase, &why)) {
    std::fprintf(stderr, "qel_pack: %s; no package written\n", why.c_str());
    return 1;
  }
  if (sign && !signer.Unlock(&why)) {
    // From the moment the phrase is read, each way out has to wipe it; a new early return below
    // needs the same call.
    WipeText(&phrase);
    std::fprintf(stderr, "qel_pack: %s; no package written\n", why.c_str());
    return 1;
  }
  std::printf("Building %s from %s\n", package.c_str(), staging.c_str());
  // A null signer stands for a build without signing. WritePackage gets the signer only after
  // Prepare and Unlock have both succeeded.
  const bool written = WritePackage(plan, package, found, phrase, sign ? &signer : nullptr);
  WipeText(&phrase);
  return written ? 0 : 1;
}

// The allow file of --allow: read whole before the check begins, so that a
// file that cannot be read, or a line that names no key, stops on the command line.
bool ReadAllowFile(const std::string& path, RegAllowList* allow) {
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    std::fprintf(stderr, "qel_pack: %s: cannot be read\n", path.c_str());
    return false;
  }
  // Check also relies on this name: once it is set, a second --allow is refused.
  allow->fileName = path;
  std::vector<std::string> errors;
  if (ReadRegAllowList(text, allow, &errors)) return true;
  for (const std::string& error : errors) std::fprintf(stderr, "qel_pack: %s\n", error.c_str());
  return false;
}

// Reads the options in one pass, opening the files they name on the way, so an unusable file ends
// with exit code 2 before the package is looked at.
int Check(const std::vector<std::string>& args) {
  CheckOptions options;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--strict") {
      options.strict = true;
    } else if (args[i] == "--allow") {
      if (i + 1 >= args.size()) return Usage("--allow needs a file");
      if (!options.allow.fileName.empty()) return Usage("--allow is given once");
      // ReadAllowFile has printed the reason already, so only the usage text follows.
      if (!ReadAllowFile(args[++i], &options.allow)) return Usage(nullptr);
    } else if (args[i] == "--require-signed") {
      options.signatures.required = true;
    } else if (args[i] == "--ca-file") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return Usage("--ca-file needs a file of certificates");
      options.signatures.caFile = args[++i];
      // Opened just to learn whether it can be read; the temporary closes it at once. Otherwise a
      // mistyped name would show up only during the check, not as a wrong command line.
      if (!ScopedFile(std::fopen(options.signatures.caFile.c_str(), "rb"))) {
        return Usage(("--ca-file " + options.signatures.caFile + " cannot be read").c_str());
      }
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return Usage(("unknown option " + args[i]).c_str());
    } else {
      operands.push_back(args[i]);
    }
  }
  if (operands.size() != 1) return Usage("check needs PACKAGE");
  return CheckPackage(operands[0], options) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(nullptr);
  const std::string command = argv[1];
  // With a command and nothing after it, both ends of the range are equal and `args` is empty; the
  // argc test above keeps argv + 2 from passing the end.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "build") return Build(args);
  if (command == "check") return Check(args);
  return Usage(("unknown command " + command).c_str());
}
