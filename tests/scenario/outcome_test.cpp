// Real runs of qel_inst.exe about what a run may touch and how it ends: a home
// folder that is not an installation, a run that failed keeping its package
// (exit code 2), tag files that are no tag files, a second run while one is
// going on, and work folders left by earlier runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/run_lock.h"
#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/deploy_support.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace sc = scenario;

namespace {

const char kModelSvrKey[] = "Software\\QelConfigurator\\Model_Svr";
const char kCurrentDir[] = "C:\\run from here";

// The system folder as a run notes it (the install rows' place).
std::string NotedSystemFolder() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\System32";
}

class OutcomeScenario : public ::testing::Test {
 protected:
  void SetUp() override { CleanUp(); }
  void TearDown() override { CleanUp(); }
  static void CleanUp() {
    sc::Reset();
    RemovePath("C:\\bin");
    RemovePath("C:\\qel");
    RemovePath(kCurrentDir);
    RemovePath("C:\\home.txt");
    RemovePath("C:\\Deep Home");
    for (const char* file : {"C:\\app_log.000", "C:\\qel_inst.trc"}) DeleteFileA(file);
    for (const char* name : {"\\vendor.dll.~old1", "\\~qel00fffff12.tmp"}) {
      DeleteFileA((NotedSystemFolder() + name).c_str());
    }
  }
  static void AddArchives() {
    for (const std::string& name : sc::PackageArchiveNames()) sc::AddPackageFile(std::string("archive\\") + name);
  }
  static std::vector<std::string> ArchivesInPackage() {
    std::vector<std::string> present;
    for (const std::string& name : sc::PackageArchiveNames()) {
      if (FileExists(sc::PackagePath(name))) present.push_back(name);
    }
    return present;
  }
  static sc::RunResult RunFromC() {
    MakeFolders(kCurrentDir);
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")), kCurrentDir);
  }
  static bool TraceStartsWith(const std::string& prefix) {
    for (const std::string& entry : sc::TraceEntries()) {
      if (entry.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

// home_path values that name no installation. Each run starts with a C:\bin
// folder present and its current folder on C:; none may install into C:\bin.
struct HomeCase {
  const char* label;
  std::function<void()> layOut;
};

TEST_F(OutcomeScenario, HomeFolderThatIsNoInstallationStopsBeforeWritingAnything) {
  const HomeCase cases[] = {
      {"no home_path and no default folder", [] {}},
      {"a folder that does not exist",
       [] { RegSetString(HKEY_LOCAL_MACHINE, sc::kAppKey, "home_path", "C:\\No Such Folder\\Qel Home"); }},
      {"a relative path to an existing folder",
       [] {
         MakeFolders("C:\\Qel Apps\\Qel Configurator Home\\bin");
         RegSetString(HKEY_LOCAL_MACHINE, sc::kAppKey, "home_path", "..\\Qel Apps\\Qel Configurator Home");
       }},
      {"a root-relative path", [] { RegSetString(HKEY_LOCAL_MACHINE, sc::kAppKey, "home_path", "\\"); }},
      {"a file",
       [] {
         WriteFileBytes("C:\\home.txt", "not a folder");
         RegSetString(HKEY_LOCAL_MACHINE, sc::kAppKey, "home_path", "C:\\home.txt");
       }},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE(c.label);
    CleanUp();
    MakeFolders("C:\\bin");
    sc::LayOutPackage();
    AddArchives();
    c.layOut();
    sc::RunResult run = RunFromC();
    EXPECT_EQ(run.exitCode, 1u) << run.out;
    if (HaveDisplay()) {
      EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{kNotInstalled});
    }
    EXPECT_EQ(sc::TraceEntries().back(), kNotInstalled);
    EXPECT_TRUE(ListFolder("C:\\bin").empty()) << ListFolder("C:\\bin").front();
    EXPECT_FALSE(FileExists("C:\\app_log.000"));
    EXPECT_FALSE(FolderExists("C:\\debug"));
    EXPECT_FALSE(FolderExists("C:\\Temp\\qel_inst"));
    EXPECT_FALSE(FileExists("C:\\Qel Apps\\Qel Configurator Home\\bin\\Tqconfig.dll"));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kModelSvrKey));
    EXPECT_EQ(sc::ProfileString("Options", "SalesChannel"), "<no key>");
    EXPECT_EQ(ArchivesInPackage().size(), 11u);
  }
}

// Runs in which something failed. Each keeps every archive of the package,
// names the cause in the trace and ends with exit code 2.
struct FailureCase {
  const char* label;
  std::function<void()> layOut;
  std::string cause;  // the beginning of a trace entry
};

TEST_F(OutcomeScenario, RunThatFailedKeepsItsPackageAndEndsWithTwo) {
  const FailureCase cases[] = {
      // A missing or damaged settings file and an archive whose first member
      // fails its CRC stop the run before its first change now (see
      // package_verification_test.cpp).
      {"no unzip library",
       [] { DeleteFileA(sc::PackagePath("DUNZIP32.DLL").c_str()); },
       "Unzip library not loaded: DUNZIP32.DLL"},
      {"an archive with a CRC error in a member the package check does not read",
       [] { sc::AddPackageFile("archive\\hostile\\crc_large.zip", "support.zip"); },
       "Could not unzip: " + sc::PackagePath("support.zip") + " to "},
      // A file held open would stop the run before its first change; a runtime
      // archive's sub-folder, which its step copies as files only, fails.
      {"a copy that fails",
       [] { sc::AddPackageFile("register\\runtime_folder\\lib.zip", "lib.zip"); },
       "Could not copy "},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    CleanUp();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    AddArchives();
    c.layOut();
    sc::RunResult run = RunFromC();
    EXPECT_EQ(run.exitCode, 2u) << run.out;
    EXPECT_TRUE(TraceStartsWith(c.cause)) << c.cause;
    EXPECT_EQ(ArchivesInPackage().size(), 11u);
    for (const std::string& name : sc::PackageArchiveNames()) {
      EXPECT_TRUE(sc::TraceHas(std::string("Package archive kept: ") + sc::PackagePath(name))) << name;
    }
    EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
    // The pass phrase is never written, whatever failed.
    EXPECT_EQ(sc::TraceBytes().find("qw_mpf"), std::string::npos);
    EXPECT_EQ(run.out.find("qw_mpf"), std::string::npos);
  }
}

TEST_F(OutcomeScenario, CleanRunDeletesItsPackageAndEndsWithZero) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  AddArchives();
  sc::RunResult run = RunFromC();
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_TRUE(ArchivesInPackage().empty());
  EXPECT_FALSE(TraceStartsWith("Package archive kept: "));
  EXPECT_FALSE(TraceStartsWith("Archive settings not readable"));
  EXPECT_FALSE(TraceStartsWith("Unzip library"));
  EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
}

// Tag files that are no tag files: far too large, binary with NULs, or none at
// all. The run reads them safely; a tag file that was refused fails the run (it
// recorded nothing), one that is binary or missing does not.
TEST_F(OutcomeScenario, OversizedBinaryOrMissingTagFileCannotCrashTheRun) {
  struct TagCase {
    const char* label;
    bool present;
    std::string bytes;
    DWORD exitCode;
  };
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) & 0xff);
  binary += std::string("\0\0I|QEL.MDB=\0\xff\r\n", 16);
  const TagCase cases[] = {
      {"2 MiB of line feeds", true, std::string(2 * 1024 * 1024, '\n'), 2},
      {"binary bytes and NULs", true, binary, 0},
      {"no tag file", false, "", 0},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.label);
    CleanUp();
    sc::LayOutMainInstallation();
    sc::LayOutPackage(std::string(), c.present);
    sc::AddPackageFile("deploy\\install_locked.zip", "install.zip");
    if (c.present) WriteFileBytes(sc::PackagePath("package.tag"), c.bytes);
    sc::RunResult run = RunFromC();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
    const bool refused = c.exitCode == 2;
    EXPECT_EQ(TraceStartsWith("Tag file refused, larger than 1048576 bytes: " +
                              sc::PackagePath("package.tag")),
              refused);
    // A refused tag file keeps the package for the next run.
    EXPECT_EQ(FileExists(sc::PackagePath("install.zip")), refused);
    EXPECT_EQ(sc::TraceHas("Package archive kept: " + sc::PackagePath("install.zip")), refused);
    // A missing one is told as before any step, and the run goes on.
    EXPECT_EQ(sc::TraceHas(kTagMissing), !c.present);
    if (HaveDisplay()) {
      EXPECT_EQ(run.BoxTexts(), c.present ? std::vector<std::string>{}
                                          : std::vector<std::string>{kTagMissing});
    }
    EXPECT_TRUE(FileExists(sc::HomePath("bin\\QEL.MDB")));
    EXPECT_FALSE(FolderExists(sc::HomePath("Temp\\qel_inst")) &&
                 !ListFolder(sc::HomePath("Temp\\qel_inst")).empty());
  }
}

TEST_F(OutcomeScenario, SecondRunStopsBeforeTouchingTheFirstOnesTrace) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  AddArchives();
  WriteFileBytes(sc::PackagePath("qel_inst.trc"), "the first run's trace\n");
  // This test process stands for the first run: it holds the run's mutex.
  ScopedHandle first(CreateMutexA(nullptr, TRUE, kRunLockName));
  ASSERT_TRUE(first.valid());
  sc::RunResult run = RunFromC();
  first.reset();
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_NE(run.err.find(kAnotherRunText), std::string::npos) << run.err;
  if (HaveDisplay()) {
    EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{kAnotherRunText});
  }
  EXPECT_EQ(ReadFileBytes(sc::PackagePath("qel_inst.trc")), "the first run's trace\n");
  EXPECT_EQ(ArchivesInPackage().size(), 11u);
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel"), "<no key>");

  // Once the first run is over, the next one runs.
  run = RunFromC();
  EXPECT_EQ(run.exitCode, 0u) << run.out;
}

// Work folders that ended runs left, each with a list of folders in which it
// made temporary files: one of an id no process has, one of the id of a program
// that runs (this test), one of the id the next run gets (ids are reused: under
// Wine a fresh server gives the same id again), and a folder of another name.
// Every one of them goes with what its run left where a run writes, and nothing
// else goes: not a user's ".~old" copy or folder, nor anything in a listed
// folder that no run writes to.
TEST_F(OutcomeScenario, EveryEndedRunsWorkFolderGoesWithItsLeftOversAndNothingElse) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  const std::string parent = sc::HomePath("Temp\\qel_inst");
  const std::string system = NotedSystemFolder();
  const std::string unrelated = "C:\\qel\\unrelated";
  struct Left {
    std::string path;
    bool removed;
  };
  std::vector<Left> left;
  auto leave = [&left](const std::string& path, bool removed, bool folder) {
    if (folder) {
      MakeFolders(path);
      WriteFileBytes(path + "\\member.dat", "decrypted member");
    } else {
      WriteFileBytes(path, "left");
    }
    left.push_back({path, removed});
  };
  auto layOutRoot = [&parent](const std::string& name, const std::vector<std::string>& listed) {
    const std::string root = parent + "\\" + name;
    MakeFolders(root + "\\qel00001.tmp\\deep");
    WriteFileBytes(root + "\\qel00001.tmp\\deep\\member.txt", "decrypted member");
    std::string list;
    for (const std::string& folder : listed) list += folder + "\r\n";
    WriteFileBytes(root + "\\tempdirs.lst", list);
  };
  // An id no process has (ids are multiples of 4, and this one is odd), its
  // list naming the system folder, bin and a folder no run writes to.
  MakeFolders(sc::HomePath("bin\\Backup.~old2"));
  MakeFolders(unrelated);
  leave(system + "\\vendor.dll.~old1", false, false);
  leave(system + "\\~qel00fffff12.tmp", true, false);
  leave(sc::HomePath("bin\\Backup.~old2\\keep.txt"), false, false);
  leave(sc::HomePath("bin\\~qel00fffff11.tmp"), true, false);
  leave(unrelated + "\\~qel00fffff1a.tmp", false, false);
  leave(unrelated + "\\~dz0123456789abcdef.tmp", false, true);
  layOutRoot("00fffff1", {system, sc::HomeDir() + "\\bin", unrelated});
  // The id of this test, a program that runs.
  char running[16];
  snprintf(running, sizeof(running), "%08lx", static_cast<unsigned long>(GetCurrentProcessId()));
  MakeFolders(sc::HomePath("config\\QRS"));
  leave(sc::HomePath("config\\QRS\\~dz1111111111111111.tmp"), true, true);
  layOutRoot(running, {sc::HomeDir() + "\\config\\QRS"});
  MakeFolders(parent + "\\not a run");

  // The next run's own id: a copy into the Lib folder and the unzip library's
  // decrypted members in a model folder, left by a run that had the same id.
  std::string reused;
  MakeFolders(sc::HomePath("config\\PX"));
  MakeFolders(kCurrentDir);
  sc::RunResult run = sc::RunKnowingProcessId(kCurrentDir, [&](DWORD id) {
    char name[16];
    snprintf(name, sizeof(name), "%08lx", static_cast<unsigned long>(id));
    reused = name;
    leave("C:\\Trilogy\\Lib\\~qel" + reused + "1b.tmp", true, false);
    leave(sc::HomePath("config\\PX\\~dz2222222222222222.tmp"), true, true);
    layOutRoot(reused, {"C:\\Trilogy\\Lib", sc::HomeDir() + "\\config\\PX"});
  });
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  for (const Left& l : left) {
    EXPECT_EQ(!FileExists(l.path) && !FolderExists(l.path), l.removed) << l.path;
  }
  EXPECT_EQ(ListFolder(parent), std::vector<std::string>{"not a run"});
  for (const std::string& name : {std::string("00fffff1"), std::string(running), reused}) {
    EXPECT_TRUE(sc::TraceHas("Removed work folder of an earlier run: " + sc::HomeDir() +
                             "\\Temp\\qel_inst\\" + name))
        << name;
  }
  EXPECT_TRUE(sc::TraceHas("Removed 1 temporary file(s) of an earlier run in C:\\Trilogy\\Lib"));
  EXPECT_TRUE(sc::TraceHas("Removed 1 temporary file(s) of an earlier run in " + system));
  // The one line of the lists that names no folder a run writes to.
  std::vector<std::string> passedOver;
  for (const std::string& entry : sc::TraceEntries()) {
    if (entry.rfind("Listed folder of an earlier run passed over", 0) == 0) passedOver.push_back(entry);
  }
  EXPECT_EQ(passedOver, std::vector<std::string>{
                            "Listed folder of an earlier run passed over, not a folder the "
                            "installation writes to: " + unrelated});
}

TEST_F(OutcomeScenario, ALinkOnTheWayToTheWorkFoldersIsALeaf) {
  // A link at HomeDir\Temp or at HomeDir\Temp\qel_inst: the folders behind it
  // that are named like an ended run's are someone else's.
  const char* const linkedParts[] = {"Temp", "Temp\\qel_inst"};
  const std::string elsewhere = "C:\\qel\\elsewhere";
  for (const char* linked : linkedParts) {
    SCOPED_TRACE(linked);
    CleanUp();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    const std::string behind = std::string(linked) == "Temp" ? elsewhere + "\\qel_inst" : elsewhere;
    MakeFolders(behind + "\\00fffff1");
    WriteFileBytes(behind + "\\00fffff1\\keep.txt", "not a work folder of ours");
    const std::string link = sc::HomePath(linked);
    MakeFolders(link.substr(0, link.rfind('\\')));
    std::string error;
    ASSERT_TRUE(MakeHostLink(elsewhere, link, &error)) << error;
    sc::RunResult run = RunFromC();
    RemoveHostLinksBelow(sc::kHomeLong);
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_EQ(ReadFileBytes(behind + "\\00fffff1\\keep.txt"), "not a work folder of ours");
    EXPECT_TRUE(sc::TraceHas("Work folders of earlier runs not removed: a link on the way to " +
                             sc::HomeDir() + "\\Temp\\qel_inst"));
    EXPECT_FALSE(sc::TraceHas("Removed work folder of an earlier run: " + sc::HomeDir() +
                              "\\Temp\\qel_inst\\00fffff1"));
  }
}

}  // namespace
