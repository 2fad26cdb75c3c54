// DUNZIP32.DLL and DZIP32.DLL as the installer and the package builder use them:
// loaded with LoadLibraryA from the program's folder, called through "dunzip" and
// "dzip", on archives made by Info-ZIP zip (build/fixtures/zip, see
// tests/fixtures/zip/make_fixtures.sh) and hostile copies of them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/unzip.h"
#include "dunzip.h"
#include "dzip.h"
#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"
#include "tests/support/zip_verdicts.h"

namespace {

std::string fixture(const std::string& name) { return FixtureDir() + "\\zip\\" + name; }

// The entry point `name` of a loaded library; null when either is missing.
template <typename Function>
Function EntryPoint(const ScopedModule& library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library.get(), name)));
}

ScopedModule LoadFromProgramFolder(const char* fileName) {
  return ScopedModule(LoadLibraryA((BinDir() + "\\" + fileName).c_str()));
}

class DunzipDll : public ::testing::Test {
 protected:
  DunzipDll()
      : lib_(LoadFromProgramFolder("DUNZIP32.DLL")),
        dunzip_(EntryPoint<DunzipFunction>(lib_, "dunzip")) {}
  void SetUp() override { ASSERT_NE(dunzip_, nullptr) << "DUNZIP32.DLL or its export missing"; }

  // Calls index 0, 1, 2, ... until the DLL stops answering DUNZIP_OK.
  // pauseMs: a wait before every call but the first, which gives the library's
  // work-ahead time to do all it may before the call.
  std::vector<int32_t> extractAll(UnzipCommand cmd, bool stopAtError = true, DWORD pauseMs = 0) {
    std::vector<int32_t> results;
    for (int32_t i = 0; i < 1000; ++i) {
      if (i > 0 && pauseMs > 0) Sleep(pauseMs);
      cmd.itemIndex = i;
      const int32_t r = dunzip_(&cmd);
      results.push_back(r);
      if (r == DUNZIP_END || (stopAtError && r != DUNZIP_OK)) break;
    }
    return results;
  }

  ScopedModule lib_;
  DunzipFunction dunzip_ = nullptr;
};

const std::set<std::string> kPackageTree = {
    "top.txt", "empty.txt", "sub\\", "sub\\a.txt", "sub\\readonly.txt", "sub\\deep\\",
    "sub\\deep\\blob.bin", "emptydir\\", "Folder With Blanks\\", "Folder With Blanks\\read me.txt"};

struct PackageCase {
  const char* archive;
  const char* pass;
  std::set<std::string> tree;
};

const PackageCase kPackages[] = {
    {"pkg.zip", "qw_mpf", kPackageTree},
    {"plain.zip", nullptr, kPackageTree},
    {"zip64.zip", "qw_mpf", kPackageTree},
    {"cloaked.zip", "qw_mpf", kPackageTree},
    {"stream.zip", "qw_mpf", {"top.txt", "sub\\", "sub\\a.txt", "sub\\deep\\", "sub\\deep\\blob.bin", "empty.txt"}},
};

TEST_F(DunzipDll, ExtractsInfoZipPackagesInBothModes) {
  for (const PackageCase& c : kPackages) {
    for (int mode : {0, 1}) {
      ScratchFolder dir;
      const std::string archive = fixture(c.archive);
      const std::string dest = dir / "new folder\\dest";  // missing: made with its parent
      std::vector<int32_t> results = extractAll(MakeUnzipCommand(archive.c_str(), dest.c_str(), mode, c.pass));
      ASSERT_FALSE(results.empty());
      EXPECT_EQ(results.back(), DUNZIP_END) << c.archive << " mode " << mode;
      EXPECT_EQ(ListTree(dest), c.tree) << c.archive << " mode " << mode;
      for (const std::string& p : c.tree) {
        if (p.back() != '\\') {
          EXPECT_EQ(ReadFileBytes(dest + "\\" + p), ReadFileBytes(fixture("pkg\\" + p))) << p;
        }
      }
    }
  }
}

// Members around the core's 256 KiB pieces (N*262144 + -1, 0, 1, 22, 100, 241
// and 4096 bytes for N = 1, 2, 3; zero-filled, repetitive, random), one archive
// per writer and setting, with their contents in boundary\src (see
// make_fixtures.sh).  Called member by member as the installer calls.
TEST_F(DunzipDll, ExtractsMembersAroundTheBufferBoundaries) {
  const std::string source = fixture("boundary\\src");
  const std::set<std::string> members = ListTree(source);
  ASSERT_EQ(members.size(), 63u);
  struct {
    const char* archive;
    const char* pass;
  } cases[] = {{"zip-0.zip", nullptr}, {"zip-0-P.zip", "qw_mpf"}, {"zip-6.zip", nullptr},
               {"zip-6-P.zip", "qw_mpf"}, {"zip-9.zip", nullptr}, {"zip-9-P.zip", "qw_mpf"},
               {"7zz.zip", nullptr}, {"7zz-p.zip", "qw_mpf"}};
  for (const auto& c : cases) {
    ScratchFolder dir;
    const std::string archive = fixture(std::string("boundary\\") + c.archive);
    const std::string dest = dir / "dest";
    const std::vector<int32_t> results =
        extractAll(MakeUnzipCommand(archive.c_str(), dest.c_str(), 0, c.pass), false);
    ASSERT_EQ(results.size(), members.size() + 1) << c.archive;
    for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(results[i], DUNZIP_OK) << c.archive << " index " << i;
    EXPECT_EQ(results.back(), DUNZIP_END) << c.archive;
    EXPECT_EQ(ListTree(dest), members) << c.archive;
    for (const std::string& m : members) {
      EXPECT_TRUE(ReadFileBytes(dest + "\\" + m) == ReadFileBytes(source + "\\" + m)) << c.archive << " " << m;
    }
  }
}

// Its deflate output ends just past a 256 KiB output buffer, where its input ends.
TEST_F(DunzipDll, ExtractsZeroMemberEndingPastTheOutputBuffer) {
  ScratchFolder dir;
  const std::string archive = fixture("zeros_262244.zip");
  EXPECT_EQ(extractAll(MakeUnzipCommand(archive.c_str(), dir.path().c_str(), 0, nullptr)),
            (std::vector<int32_t>{DUNZIP_OK, DUNZIP_END}));
  EXPECT_EQ(ListTree(dir.path()), std::set<std::string>{"zeros.bin"});
  EXPECT_TRUE(ReadFileBytes(dir / "zeros.bin") == std::string(262244, '\0'));
}

// The installer's mode 0 sets the record's mode options: the stored time and
// the read-only attribute are kept. Mode 1 clears them: neither is.
TEST_F(DunzipDll, ModeOptionsSetStoredTimeAndReadOnlyAttribute) {
  for (int mode : {0, 1}) {
    ScratchFolder dir;
    const std::string archive = fixture("pkg.zip");
    ASSERT_EQ(extractAll(MakeUnzipCommand(archive.c_str(), dir.path().c_str(), mode, "qw_mpf")).back(), DUNZIP_END);
    WIN32_FILE_ATTRIBUTE_DATA a;
    ASSERT_TRUE(GetFileAttributesExA((dir / "sub\\readonly.txt").c_str(), GetFileExInfoStandard, &a));
    EXPECT_EQ((a.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0, mode == 0);
    SYSTEMTIME st;
    FileTimeToSystemTime(&a.ftLastWriteTime, &st);
    EXPECT_EQ(st.wYear == 2001, mode == 0) << st.wYear;  // the fixtures' time is 2001-02-03
    // A second run replaces every file, the read-only one included.
    WriteFileBytes(dir / "top.txt", "changed");
    ASSERT_EQ(extractAll(MakeUnzipCommand(archive.c_str(), dir.path().c_str(), mode, "qw_mpf")).back(), DUNZIP_END);
    EXPECT_EQ(ReadFileBytes(dir / "top.txt"), ReadFileBytes(fixture("pkg\\top.txt")));
  }
}

TEST_F(DunzipDll, OptionWordsZeroKeepFilesAndRefuseMissingDestination) {
  ScratchFolder dir;
  const std::string archive = fixture("plain.zip");
  UnzipCommand c = MakeUnzipCommand(archive.c_str(), dir.path().c_str(), 0, nullptr);
  WriteFileBytes(dir / "top.txt", "mine");
  c.replaceExisting = 0;
  std::vector<int32_t> results = extractAll(c, false);
  EXPECT_EQ(std::count(results.begin(), results.end(), DUNZIP_ERR_EXISTS), 1);
  EXPECT_EQ(ReadFileBytes(dir / "top.txt"), "mine");
  const std::string missing = dir / "missing";
  UnzipCommand m = MakeUnzipCommand(archive.c_str(), missing.c_str(), 0, nullptr);
  m.createDestination = 0;
  EXPECT_EQ(dunzip_(&m), DUNZIP_ERR_DESTINATION);
  EXPECT_FALSE(PathExists(missing));
  // makeFolders = 0: folder members are passed over, so an empty folder is not made.
  ScratchFolder other;
  UnzipCommand f = MakeUnzipCommand(archive.c_str(), other.path().c_str(), 0, nullptr);
  f.makeFolders = 0;
  EXPECT_EQ(extractAll(f).back(), DUNZIP_END);
  EXPECT_FALSE(PathExists(other / "emptydir"));
  EXPECT_TRUE(PathExists(other / "sub\\deep\\blob.bin"));
}

TEST_F(DunzipDll, RejectsBadRecords) {
  ScratchFolder dir;
  const std::string archive = fixture("plain.zip");
  const std::string dest = dir.path();
  const UnzipCommand good = MakeUnzipCommand(archive.c_str(), dest.c_str(), 0, nullptr);
  struct {
    const char* label;
    void (*change)(UnzipCommand&);
    int32_t expected;
  } cases[] = {
      {"size 141", [](UnzipCommand& c) { c.structSize = 141; }, DUNZIP_ERR_RECORD},
      {"operation 7", [](UnzipCommand& c) { c.function = 7; }, DUNZIP_ERR_RECORD},
      {"no archive", [](UnzipCommand& c) { c.zipFile = nullptr; }, DUNZIP_ERR_RECORD},
      {"empty archive path", [](UnzipCommand& c) { c.zipFile = ""; }, DUNZIP_ERR_RECORD},
      {"no destination", [](UnzipCommand& c) { c.destination = nullptr; }, DUNZIP_ERR_DESTINATION},
      {"empty destination", [](UnzipCommand& c) { c.destination = ""; }, DUNZIP_ERR_DESTINATION},
      {"pass flag, no pointer", [](UnzipCommand& c) { c.passPhraseFlag = 1; }, DUNZIP_ERR_RECORD},
      {"negative index", [](UnzipCommand& c) { c.itemIndex = -1; }, DUNZIP_ERR_RECORD},
      {"missing archive", [](UnzipCommand& c) { c.zipFile = "C:\\no\\such.zip"; }, DUNZIP_ERR_OPEN},
  };
  for (auto& k : cases) {
    UnzipCommand c = good;
    k.change(c);
    EXPECT_EQ(dunzip_(&c), k.expected) << k.label;
  }
  EXPECT_EQ(dunzip_(nullptr), DUNZIP_ERR_RECORD);
  EXPECT_TRUE(ListTree(dest).empty());
  UnzipCommand past = good;
  past.itemIndex = 10;
  EXPECT_EQ(dunzip_(&past), DUNZIP_END);
}

struct HostileCase {
  const char* archive;
  const char* pass;
  std::vector<int32_t> results;  // for index 0, 1, ... up to DUNZIP_END
  std::set<std::string> tree;
};

const HostileCase kHostile[] = {
    {"evil_names.zip", nullptr,
     {0, 110, 110, 110, 110, 110, 110, 110, 110, 110, 110, 110, 110, 110, 0, 25}, {"good1.txt", "good2.txt"}},
    {"symlink.zip", nullptr, {0, 111, 0, 25}, {"good1.txt", "good2.txt"}},
    {"crc.zip", nullptr, {107, 0, 25}, {"good2.txt"}},
    {"sizes.zip", nullptr, {108, 108, 0, 25}, {"good2.txt"}},
    {"method.zip", nullptr, {104, 105, 0, 25}, {"good2.txt"}},
    {"strong.zip", "qw_mpf", {105, 0, 25}, {"good2.txt"}},
    {"truncated.zip", "qw_mpf", {103, 103}, {}},
    {"random.zip", nullptr, {103, 103}, {}},
};

TEST_F(DunzipDll, HostileArchivesGiveErrorsAndWriteNothingOutside) {
  for (const HostileCase& c : kHostile) {
    ScratchFolder dir;
    const std::string dest = dir / "dest";
    WriteFileBytes(dir / "sentinel", "outside");
    WriteFileBytes(dir / "x", "outside x");
    const std::string archive = fixture(c.archive);
    std::vector<int32_t> results;
    UnzipCommand cmd = MakeUnzipCommand(archive.c_str(), dest.c_str(), 0, c.pass);
    for (int32_t i = 0; i < static_cast<int32_t>(c.results.size()); ++i) {
      cmd.itemIndex = i;
      results.push_back(dunzip_(&cmd));
    }
    EXPECT_EQ(results, c.results) << c.archive;
    EXPECT_EQ(ListTree(dest), c.tree) << c.archive;
    std::set<std::string> around = {"sentinel", "x", "dest\\"};
    for (const std::string& p : c.tree) around.insert("dest\\" + p);
    if (c.tree.empty() && !PathExists(dest)) around.erase("dest\\");
    EXPECT_EQ(ListTree(dir.path()), around) << c.archive;
    EXPECT_EQ(ReadFileBytes(dir / "x"), "outside x");
    EXPECT_FALSE(PathExists("C:\\x"));
    EXPECT_FALSE(PathExists("C:\\abs"));
  }
}


// Runs a program of the build with its standard error in a file; its exit code.
DWORD runProgram(const std::string& commandLine, const std::string& errorFile) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE err = CreateFileA(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdError = err;
  si.hStdOutput = err;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  DWORD code = 999;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(err);
  return code;
}

// DUNZIP32.DLL member by member and ztool.exe (the core's parallel extraction)
// on every crafted archive: the answers of the table, the files of exactly the
// members that succeeded, nothing beside the destination, no temporary file; an
// archive refused as a whole (103) and a member path too long for Windows (109)
// leave no folder either.
TEST_F(DunzipDll, CraftedArchivesGiveTheSameVerdictsThroughTheDllAndZtool) {
  const std::vector<ZipVerdict> verdicts = ReadZipVerdicts(fixture("verdicts.txt"), "windows");
  ASSERT_GE(verdicts.size(), 14u);
  for (const ZipVerdict& v : verdicts) {
    ScratchFolder dir;
    const std::string archive = fixture(v.archive);
    const std::string dest = dir / "dll";
    const char* pass = v.pass.empty() ? nullptr : v.pass.c_str();
    UnzipCommand cmd = MakeUnzipCommand(archive.c_str(), dest.c_str(), 0, pass);
    std::vector<DunzipResult> results;
    for (cmd.itemIndex = 0; cmd.itemIndex < static_cast<int32_t>(v.results.size()); ++cmd.itemIndex)
      results.push_back(static_cast<DunzipResult>(dunzip_(&cmd)));
    EXPECT_EQ(results, v.results) << v.archive;
    const bool refused = v.results.size() == 1 && v.results[0] == DUNZIP_ERR_FORMAT;
    if (!refused) {
      EXPECT_EQ(dunzip_(&cmd), DUNZIP_END) << v.archive;
    }
    std::set<std::string> files, folders;
    for (const std::string& p : ListTree(dest)) (p.back() == '\\' ? folders : files).insert(p);
    EXPECT_EQ(files.size(), static_cast<size_t>(std::count(v.results.begin(), v.results.end(), 0))) << v.archive;
    for (const std::string& f : files) {  // a temporary name: "~dz", 16 hex digits, ".tmp"
      const std::string name = f.substr(f.find_last_of('\\') + 1);
      EXPECT_FALSE(name.size() == 23 && name.compare(0, 3, "~dz") == 0) << v.archive << " " << f;
    }
    if (v.archive == "long_path.zip") {
      EXPECT_TRUE(folders.empty()) << v.archive << ": " << *folders.begin();
    }

    const std::string out = dir / "ztool";
    const std::string log = dir / "ztool.log";
    const DWORD code = runProgram("\"" + BinDir() + "\\ztool.exe\" x \"" + archive + "\" \"" + out + "\" -t 3" +
                                      (pass ? std::string(" -P ") + pass : std::string()),
                                  log);
    const auto firstBad = std::find_if(v.results.begin(), v.results.end(), [](int32_t r) { return r != 0; });
    EXPECT_EQ(code, firstBad == v.results.end() ? 0u : 1u) << v.archive;
    const std::string said = ReadFileBytes(log);
    if (firstBad != v.results.end()) {
      EXPECT_NE(said.find("first error " + std::to_string(*firstBad)), std::string::npos) << v.archive << ": " << said;
    }
    for (size_t i = 0; i < v.results.size() && !refused; ++i) {
      const std::string line = "member " + std::to_string(i) + ": error " + std::to_string(v.results[i]);
      EXPECT_EQ(said.find(line) != std::string::npos, v.results[i] != 0) << v.archive << " " << line;
    }
    EXPECT_EQ(ListTree(out), ListTree(dest)) << v.archive;
    std::set<std::string> around = {"dll\\", "ztool\\", "ztool.log"};
    for (const std::string& p : ListTree(dest)) around.insert("dll\\" + p);
    for (const std::string& p : ListTree(out)) around.insert("ztool\\" + p);
    if (!PathExists(dest)) around.erase("dll\\");
    if (!PathExists(out)) around.erase("ztool\\");
    EXPECT_EQ(ListTree(dir.path()), around) << v.archive;
  }
}

TEST_F(DunzipDll, FailedMemberKeepsExistingFile) {
  ScratchFolder dir;
  WriteFileBytes(dir / "victim.txt", "precious");
  const std::string archive = fixture("crc.zip");
  UnzipCommand c = MakeUnzipCommand(archive.c_str(), dir.path().c_str(), 0, nullptr);
  EXPECT_EQ(dunzip_(&c), DUNZIP_ERR_CRC);
  EXPECT_EQ(ReadFileBytes(dir / "victim.txt"), "precious");
  EXPECT_EQ(ListTree(dir.path()), std::set<std::string>{"victim.txt"});
}

// A file that cannot be replaced (someone holds it open) stays as it was, and
// nothing is left beside it: no temporary file, no copy of the old file.
TEST_F(DunzipDll, FileThatCannotBeReplacedStaysWhole) {
  ScratchFolder dir;
  WriteFileBytes(dir / "top.txt", "held open");
  const std::string archive = fixture("plain.zip");
  UnzipCommand c = MakeUnzipCommand(archive.c_str(), dir.path().c_str(), 0, nullptr);
  std::vector<int32_t> results;
  {
    HANDLE held = CreateFileA((dir / "top.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    results = extractAll(c, false);
    CloseHandle(held);
  }
  EXPECT_EQ(std::count(results.begin(), results.end(), DUNZIP_ERR_WRITE), 1);
  EXPECT_EQ(results.back(), DUNZIP_END);
  EXPECT_EQ(ReadFileBytes(dir / "top.txt"), "held open");
  EXPECT_EQ(ListTree(dir.path()), kPackageTree);
}

// The files of a tree (not its folders).
std::set<std::string> filesOf(const std::string& root) {
  std::set<std::string> out;
  for (const std::string& p : ListTree(root))
    if (p.back() != '\\') out.insert(p);
  return out;
}

// zip -P encrypts every file, the empty one too.  Without a pass phrase each one
// fails.  A wrong one passes a member's check byte once in 256: a member with data
// then fails its CRC, but the empty member has nothing more to check and is
// written (empty, all it holds).  That is the format, not a fault.
TEST_F(DunzipDll, WrongOrMissingPassPhraseWritesNoFile) {
  for (const char* pass : {static_cast<const char*>(nullptr), "wrong", "qw_mpF"}) {
    ScratchFolder dir;
    const std::string archive = fixture("pkg.zip");
    UnzipCommand cmd = MakeUnzipCommand(archive.c_str(), dir.path().c_str(), 0, pass);
    std::vector<int32_t> results = extractAll(cmd, false);
    EXPECT_EQ(results.back(), DUNZIP_END);
    int errors = 0;
    for (int32_t r : results) {
      if (r == DUNZIP_OK || r == DUNZIP_END) continue;
      ++errors;
      EXPECT_TRUE(r == DUNZIP_ERR_PASSWORD || (pass && (r == DUNZIP_ERR_CRC || r == DUNZIP_ERR_DATA))) << r;
    }
    const std::set<std::string> written = filesOf(dir.path());
    if (!pass) {
      EXPECT_TRUE(written.empty());
    }
    EXPECT_TRUE(written.empty() || written == std::set<std::string>{"empty.txt"});
    if (!written.empty()) {
      EXPECT_EQ(ReadFileBytes(dir / "empty.txt"), "");
    }
    EXPECT_EQ(errors + written.size(), 6u);  // every file of the package
  }
}

// Every file of a tree with its contents, folders as "\\".
std::map<std::string, std::string> contentsOf(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const std::string& p : ListTree(root)) out[p] = p.back() == '\\' ? "\\" : ReadFileBytes(root + "\\" + p);
  return out;
}

// Each file of a tree with its bytes, attributes and time of last write.
std::map<std::string, std::string> statesOf(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const std::string& p : ListTree(root)) {
    if (p.back() == '\\') continue;
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA((root + "\\" + p).c_str(), GetFileExInfoStandard, &data);
    out[p] = std::to_string(data.dwFileAttributes) + " " +
             std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" +
             std::to_string(data.ftLastWriteTime.dwLowDateTime) + " " + ReadFileBytes(root + "\\" + p);
  }
  return out;
}

// An extraction over an earlier one: a file that already holds its member's
// bytes is left as it is, its time and attributes too (in mode 0, where
// members get the archive's times, as well), and the member's temporary file
// goes; a file of the member's size whose bytes differ, one of another size and
// a missing one get the member. Member by member with and without the
// work-ahead, and with the caller waiting so that the workers do all they may.
TEST_F(DunzipDll, FileThatHoldsItsMemberAlreadyIsLeftAsItIs) {
  const struct {
    const char* archive;
    std::string changed;  // same size, other bytes
    std::string resized;
    std::string missing;
  } cases[] = {
      {"pkg.zip", "sub\\a.txt", "sub\\deep\\blob.bin", "Folder With Blanks\\read me.txt"},
      {"boundary\\zip-6-P.zip", "rnd_524289.bin", "rep_262144.bin", "rnd_262143.bin"},
  };
  const FILETIME old = {0x5A5A0000u, 0x01C00000u};  // some year long before the archives
  for (const auto& c : cases) {
    for (int mode : {0, 1}) {
      for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(std::string(c.archive) + " mode " + std::to_string(mode) + " way " +
                     std::to_string(way));
        ScratchFolder dir;
        const std::string archive = fixture(c.archive);
        const std::string dest = dir / "dest";
        UnzipCommand cmd = MakeUnzipCommand(archive.c_str(), dest.c_str(), mode, "qw_mpf");
        cmd.keepArchiveOpen = way == 0 ? 0 : 1;
        const DWORD pause = way == 2 ? 10 : 0;
        ASSERT_EQ(extractAll(cmd).back(), DUNZIP_END);
        const std::map<std::string, std::string> fresh = contentsOf(dest);
        for (const auto& entry : fresh) {
          if (entry.second == "\\") continue;
          const std::string path = dest + "\\" + entry.first;
          SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
          HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
          ASSERT_NE(file, INVALID_HANDLE_VALUE) << entry.first;
          SetFileTime(file, &old, &old, &old);
          CloseHandle(file);
          SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
        }
        // The difference past the first 256 KiB piece where the member is that long.
        std::string changed = fresh.at(c.changed);
        const size_t at = changed.size() > 300000 ? 300000 : changed.size() / 2;
        changed[at] = static_cast<char>(changed[at] ^ 1);
        SetFileAttributesA((dest + "\\" + c.changed).c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(WriteFileBytes(dest + "\\" + c.changed, changed));
        SetFileAttributesA((dest + "\\" + c.resized).c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(WriteFileBytes(dest + "\\" + c.resized, "another size"));
        ASSERT_TRUE(DeleteFileA((dest + "\\" + c.missing).c_str()));
        const std::map<std::string, std::string> before = statesOf(dest);

        EXPECT_EQ(extractAll(cmd, true, pause).back(), DUNZIP_END);

        EXPECT_TRUE(contentsOf(dest) == fresh) << "every member's bytes, and no temporary file";
        const std::map<std::string, std::string> after = statesOf(dest);
        size_t left = 0;
        for (const auto& entry : after) {
          const bool member = entry.first == c.changed || entry.first == c.resized || entry.first == c.missing;
          if (member) {
            EXPECT_NE(before.count(entry.first) ? before.at(entry.first) : "", entry.second) << entry.first;
          } else {
            EXPECT_EQ(before.at(entry.first), entry.second) << entry.first;
            ++left;
          }
        }
        EXPECT_EQ(left + 3, after.size());
      }
    }
  }
}

// With the archive kept between calls (keepArchiveOpen = 1) the DLL works ahead
// of the caller; opened on every call (keepArchiveOpen = 0) it cannot.  Both give
// the same answers and the same files, on good, damaged and hostile archives,
// after an error too (the caller going on past it).
TEST_F(DunzipDll, WorkingAheadGivesTheAnswersAndFilesOfSingleCalls) {
  const struct {
    const char* archive;
    const char* pass;
  } cases[] = {{"pkg.zip", "qw_mpf"}, {"stream.zip", "qw_mpf"}, {"zip64.zip", "qw_mpf"},
               {"cloaked.zip", "qw_mpf"}, {"pkg.zip", "wrong"}, {"evil_names.zip", nullptr},
               {"crc.zip", nullptr}, {"sizes.zip", nullptr}, {"method.zip", nullptr},
               {"boundary\\zip-6-P.zip", "qw_mpf"}, {"boundary\\7zz.zip", nullptr}};
  for (const auto& c : cases) {
    for (int mode : {0, 1}) {
      ScratchFolder dir;
      const std::string archive = fixture(c.archive);
      const std::string kept = dir / "kept", single = dir / "single";
      UnzipCommand k = MakeUnzipCommand(archive.c_str(), kept.c_str(), mode, c.pass);
      UnzipCommand s = MakeUnzipCommand(archive.c_str(), single.c_str(), mode, c.pass);
      s.keepArchiveOpen = 0;
      const std::vector<int32_t> keptResults = extractAll(k, false);
      EXPECT_EQ(keptResults, extractAll(s, false)) << c.archive << " mode " << mode;
      EXPECT_EQ(keptResults.back(), DUNZIP_END) << c.archive;
      EXPECT_TRUE(contentsOf(kept) == contentsOf(single)) << c.archive << " mode " << mode;
    }
  }
}

// Members whose files meet on disk, the way the system compares names: the same
// name twice, names that differ only in case, a file and a folder of one name.
// The caller waits before each call, so that the work-ahead has done all it may;
// the answers and the files are still those of single calls, in the archive's
// order: the later of two files stands, and a folder or a file that comes after
// its namesake fails.
TEST_F(DunzipDll, MembersMeetingOnDiskGiveTheAnswersOfSingleCalls) {
  ScratchFolder dir;
  const std::string archive = fixture("collide.zip");
  const std::string kept = dir / "kept", single = dir / "single";
  UnzipCommand s = MakeUnzipCommand(archive.c_str(), single.c_str(), 0, nullptr);
  s.keepArchiveOpen = 0;
  const std::vector<int32_t> singleResults = extractAll(s, false);
  const std::vector<int32_t> expected = {DUNZIP_OK, DUNZIP_OK,        DUNZIP_OK,        DUNZIP_OK,
                                         DUNZIP_OK, DUNZIP_OK,        DUNZIP_ERR_WRITE, DUNZIP_ERR_WRITE,
                                         DUNZIP_OK, DUNZIP_ERR_WRITE, DUNZIP_OK,        DUNZIP_END};
  EXPECT_EQ(singleResults, expected);
  EXPECT_EQ(ReadFileBytes(single + "\\dup.txt"), "member dup.tx2\n");
  EXPECT_EQ(ReadFileBytes(single + "\\case.txt"), "member CASE.TXT\n");
  EXPECT_EQ(extractAll(MakeUnzipCommand(archive.c_str(), kept.c_str(), 0, nullptr), false, 150), singleResults);
  EXPECT_TRUE(contentsOf(kept) == contentsOf(single));
  EXPECT_EQ(ListTree(kept), ListTree(single));
}

// A caller that stops in the middle (here: an index past the end, which lets the
// archive go) finds the members it asked for and nothing else: no file of a later
// member, no temporary file.
TEST_F(DunzipDll, CallerStoppingInTheMiddleFindsOnlyTheMembersItAskedFor) {
  const std::string archive = fixture("boundary\\zip-6-P.zip");
  for (int32_t last : {1, 5, 30}) {
    ScratchFolder dir;
    UnzipCommand c = MakeUnzipCommand(archive.c_str(), dir.path().c_str(), 0, "qw_mpf");
    for (c.itemIndex = 0; c.itemIndex <= last; ++c.itemIndex) ASSERT_EQ(dunzip_(&c), DUNZIP_OK);
    c.itemIndex = 1000;
    EXPECT_EQ(dunzip_(&c), DUNZIP_END);
    const std::set<std::string> files = ListTree(dir.path());
    EXPECT_EQ(files.size(), static_cast<size_t>(last + 1)) << last;
    for (const std::string& f : files) {
      EXPECT_EQ(f.find("~dz"), std::string::npos) << f;
      EXPECT_TRUE(ReadFileBytes(dir / f) == ReadFileBytes(fixture("boundary\\src\\" + f))) << f;
    }
  }
}

// A caller that stops in the middle without letting the archive go: once it has
// been idle for a while the members written ahead for it go, with their folder
// (also when a listing held the folder open as they went), and the members it
// asked for stay; when it goes on, the rest comes out.
TEST_F(DunzipDll, IdleCallerFindsOnlyItsMembersOnceTheWorkAheadLetsGo) {
  const std::string archive = fixture("boundary\\zip-6-P.zip");
  ScratchFolder dir;
  UnzipCommand c = MakeUnzipCommand(archive.c_str(), dir.path().c_str(), 0, "qw_mpf");
  for (c.itemIndex = 0; c.itemIndex <= 3; ++c.itemIndex) ASSERT_EQ(dunzip_(&c), DUNZIP_OK);
  // Someone lists the folder of the members written ahead while the library
  // lets them go (3 s, past the idle time): the folder still goes afterwards.
  std::string staging;
  for (int tenths = 0; tenths < 50 && staging.empty(); ++tenths) {
    for (const std::string& f : ListTree(dir.path()))
      if (f.find("~dz") == 0 && f.back() == '\\') staging = dir / f.substr(0, f.size() - 1);
    if (staging.empty()) Sleep(100);
  }
  ASSERT_FALSE(staging.empty()) << "no folder of members written ahead";
  {
    WIN32_FIND_DATAA d;
    ScopedFind listing(FindFirstFileA((staging + "\\*").c_str(), &d));
    ASSERT_TRUE(listing.valid());
    Sleep(3000);
  }
  std::set<std::string> files = ListTree(dir.path());
  for (int tenths = 0; tenths < 150 && files.size() != 4; ++tenths) {
    Sleep(100);
    files = ListTree(dir.path());
  }
  EXPECT_EQ(files.size(), 4u);
  for (const std::string& f : files) EXPECT_EQ(f.find("~dz"), std::string::npos) << f;
  int32_t r;
  while ((r = dunzip_(&c)) == DUNZIP_OK) ++c.itemIndex;
  EXPECT_EQ(r, DUNZIP_END);
  EXPECT_EQ(ListTree(dir.path()), ListTree(fixture("boundary\\src")));
}

TEST_F(DunzipDll, OpenArchiveFollowsChangesAndIsReleased) {
  ScratchFolder dir;
  const std::string archive = dir / "package.zip";
  const std::string dest = dir / "out";
  ASSERT_TRUE(CopyFileA(fixture("plain.zip").c_str(), archive.c_str(), FALSE));
  UnzipCommand cmd = MakeUnzipCommand(archive.c_str(), dest.c_str(), 0, nullptr);
  // Out of order, then on.
  for (int32_t i : {3, 1, 2, 0, 4}) {
    cmd.itemIndex = i;
    EXPECT_EQ(dunzip_(&cmd), DUNZIP_OK) << i;
  }
  // The archive replaced under the same name: its new contents count.
  ASSERT_TRUE(CopyFileA(fixture("crc.zip").c_str(), archive.c_str(), FALSE));
  cmd.itemIndex = 0;
  EXPECT_EQ(dunzip_(&cmd), DUNZIP_ERR_CRC);
  cmd.itemIndex = 1;
  EXPECT_EQ(dunzip_(&cmd), DUNZIP_OK);
  EXPECT_EQ(ReadFileBytes(dest + "\\good2.txt"), "second good member\n");
  // Past the end the archive is let go: it can be deleted.
  cmd.itemIndex = 2;
  EXPECT_EQ(dunzip_(&cmd), DUNZIP_END);
  EXPECT_TRUE(DeleteFileA(archive.c_str()));
}

class DzipDll : public DunzipDll {
 protected:
  DzipDll()
      : zipLib_(LoadFromProgramFolder("DZIP32.DLL")), dzip_(EntryPoint<DzipFunction>(zipLib_, "dzip")) {}
  ScopedModule zipLib_;
  DzipFunction dzip_ = nullptr;
};

TEST_F(DzipDll, WritesATreeThatDunzipExtractsIdentically) {
  ASSERT_NE(dzip_, nullptr);
  for (const char* pass : {"qw_mpf", static_cast<const char*>(nullptr)}) {
    ScratchFolder dir;
    const std::string archive = dir / "made.zip";
    const std::string root = fixture("pkg");
    DzipCommand z;
    std::memset(&z, 0, sizeof z);
    z.structSize = sizeof z;
    z.archive = archive.c_str();
    z.rootFolder = root.c_str();
    z.passPhrase = pass;
    z.level = 9;
    ASSERT_EQ(dzip_(&z), DZIP_OK);
    const std::string dest = dir / "out";
    EXPECT_EQ(extractAll(MakeUnzipCommand(archive.c_str(), dest.c_str(), 0, pass)).back(), DUNZIP_END);
    EXPECT_EQ(ListTree(dest), kPackageTree);
    for (const std::string& p : kPackageTree) {
      if (p.back() != '\\') {
        EXPECT_EQ(ReadFileBytes(dest + "\\" + p), ReadFileBytes(fixture("pkg\\" + p))) << p;
      }
    }
    if (pass) {
      const std::string wrongDest = dir / "wrong";
      std::vector<int32_t> results =
          extractAll(MakeUnzipCommand(archive.c_str(), wrongDest.c_str(), 0, "qw_mpF"), false);
      EXPECT_GE(std::count(results.begin(), results.end(), DUNZIP_ERR_PASSWORD), 1);
      // The folders only, and the empty file if the wrong phrase passed its check
      // byte (once in 256; see WrongOrMissingPassPhraseWritesNoFile).
      const std::set<std::string> written = filesOf(wrongDest);
      EXPECT_TRUE(written.empty() || written == std::set<std::string>{"empty.txt"});
      EXPECT_EQ(std::count(results.begin(), results.end(), DUNZIP_OK), 4 + static_cast<long>(written.size()));
    }
  }
}

TEST_F(DzipDll, RejectsBadCommands) {
  ASSERT_NE(dzip_, nullptr);
  ScratchFolder dir;
  const std::string archive = dir / "bad.zip";
  const std::string missing = dir / "missing";
  DzipCommand z;
  std::memset(&z, 0, sizeof z);
  z.structSize = sizeof z;
  z.archive = archive.c_str();
  z.rootFolder = missing.c_str();
  z.level = -1;
  EXPECT_EQ(dzip_(&z), DZIP_ERR_INPUT);
  z.structSize = 27;
  EXPECT_EQ(dzip_(&z), DZIP_ERR_RECORD);
  EXPECT_EQ(dzip_(nullptr), DZIP_ERR_RECORD);
  EXPECT_TRUE(ListTree(dir.path()).empty());
}

}  // namespace
