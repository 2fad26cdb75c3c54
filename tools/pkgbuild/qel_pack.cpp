// qel_pack: makes upgrade packages and checks them.
//   qel_pack build [--programs DIR] [--code-page N] STAGING PACKAGE   (pass phrase on standard input)
//   qel_pack check [--strict] [--allow FILE] PACKAGE
// Exit codes: 0 done (build: package written; check: sound), 1 refused or
// failed (build: nothing written; check: a FAIL line, with --strict also for a
// registry change a reviewer must see that FILE does not allow), 2 a wrong
// command line (an allow file that cannot be read or names no key included).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/file_io.h"

#include "tools/pkgbuild/pack_build.h"
#include "tools/pkgbuild/pack_check.h"
#include "tools/pkgbuild/pack_staging.h"
#include "tools/pkgbuild/pass_phrase_input.h"
#include "tools/pkgbuild/reg_file_listing.h"
#include "ziplib/zip_code_pages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

namespace {

const char kUsage[] =
    "usage: qel_pack build [--programs DIR] [--code-page N] STAGING PACKAGE\n"
    "       qel_pack check [--strict] [--allow FILE] PACKAGE\n"
    "build reads the archives' pass phrase from standard input (the first line, or\n"
    "typed twice at a terminal). qel_inst.exe, DUNZIP32.DLL and DZIP32.DLL come from\n"
    "--programs DIR, else from qel_pack's own folder"
#ifdef QEL_PACK_WINDOWS_BIN
    ", else from " QEL_PACK_WINDOWS_BIN
#endif
    ".\n"
    "--code-page N: the ANSI code page of the Windows machines the package is for\n"
    "(874, 1250 to 1258; 1252, Western, when not given); names are stored in it.\n"
    "check --strict fails, not only notes, the registry changes a reviewer must see:\n"
    "deletions, autostart keys and keys outside the application's. --allow FILE\n"
    "names the registry keys the package is expected to write besides those, one a\n"
    "line as regedit writes them (HKEY_CLASSES_ROOT\\.npl), # beginning a comment;\n"
    "a key covers the keys below it, and their changes stay notes.\n";

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "qel_pack: %s\n", problem);
  std::fputs(kUsage, stderr);
  return 2;
}

std::string OwnFolder() {
#ifdef _WIN32
  char path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string self(path, length < MAX_PATH ? length : 0);
  const size_t slash = self.find_last_of("\\/");
#else
  char path[PATH_MAX + 1] = {};
  ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
  std::string self(path, length > 0 ? static_cast<size_t>(length) : 0);
  const size_t slash = self.rfind('/');
#endif
  return slash == std::string::npos ? std::string() : self.substr(0, slash);
}

int Build(const std::vector<std::string>& args) {
  std::string programs;
  unsigned codePage = kZipDefaultCodePage;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--programs") {
      if (i + 1 >= args.size()) return Usage("--programs needs a folder");
      programs = args[++i];
    } else if (args[i] == "--code-page") {
      const std::string number = i + 1 < args.size() ? args[++i] : std::string();
      codePage = number.size() <= 5 && number.find_first_not_of("0123456789") == std::string::npos &&
                         !number.empty()
                     ? static_cast<unsigned>(std::stoul(number))
                     : 0;
      if (!zipIsKnownCodePage(codePage)) {
        return Usage(("--code-page takes one of the single-byte ANSI code pages of Windows: " +
                      zipKnownCodePages()).c_str());
      }
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      if (args[i].find("pass") != std::string::npos || args[i].find("phrase") != std::string::npos) {
        return Usage("the pass phrase is read from standard input, never from the command line");
      }
      return Usage(("unknown option " + args[i]).c_str());
    } else {
      operands.push_back(args[i]);
    }
  }
  if (operands.size() != 2) return Usage("build needs STAGING and PACKAGE");
  const std::string& staging = operands[0];
  const std::string& package = operands[1];

  std::vector<std::string> errors;
  StagingPlan plan = ScanStaging(staging, &errors, codePage);
  const std::string folderProblem = PackageFolderProblem(package);
  if (!folderProblem.empty()) errors.push_back(folderProblem);

  std::vector<std::string> candidates;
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
  if (!errors.empty()) {
    for (const std::string& line : errors) std::fprintf(stderr, "qel_pack: %s\n", line.c_str());
    std::fprintf(stderr, "qel_pack: %zu problem%s, no package written\n", errors.size(),
                 errors.size() == 1 ? "" : "s");
    return 1;
  }

  std::string phrase;
  std::string why;
  if (!ReadPassPhrase(&phrase, &why)) {
    std::fprintf(stderr, "qel_pack: %s; no package written\n", why.c_str());
    return 1;
  }
  std::printf("Building %s from %s\n", package.c_str(), staging.c_str());
  const bool written = WritePackage(plan, package, found, phrase);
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
  allow->fileName = path;
  std::vector<std::string> errors;
  if (ReadRegAllowList(text, allow, &errors)) return true;
  for (const std::string& error : errors) std::fprintf(stderr, "qel_pack: %s\n", error.c_str());
  return false;
}

int Check(const std::vector<std::string>& args) {
  CheckOptions options;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--strict") {
      options.strict = true;
    } else if (args[i] == "--allow") {
      if (i + 1 >= args.size()) return Usage("--allow needs a file");
      if (!options.allow.fileName.empty()) return Usage("--allow is given once");
      if (!ReadAllowFile(args[++i], &options.allow)) return Usage(nullptr);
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
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "build") return Build(args);
  if (command == "check") return Check(args);
  return Usage(("unknown command " + command).c_str());
}
