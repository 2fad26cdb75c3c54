// A second real run of the same package, from a copy of its folder, over the
// installation that the first run brought up to the package's level: every
// file it would write already holds its bytes, so that no file below the home
// folder and the Trilogy folders changes (bytes, time, attributes), and neither
// does any recorded value (the registry records under Model_Svr, LocalTag.dat,
// the version values, the profile), and the application's programs, open while
// it runs, stop nothing. The programs of the run still run as on any run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/registration_support.h"
#include "tests/support/run_output.h"
#include "tests/support/scenario.h"
#include "tests/support/snapshots.h"
#include "tests/support/test_env.h"

namespace sc = scenario;
namespace rf = registration_fixture;

namespace {

const char kLoaderLog[] = "C:\\second run loader.log";
const char kCopyFolder[] = "C:\\Upgrade Kit Copy";

// The components (programs, help, bitmap, data, support files, models, price
// lists, product help) and three runtime archives, every item tagged, the
// runtime files with their stamps too.
const char kTags[] =
    "I|cfgapp.zip=5.2.0\r\nI|plstadmn.zip=5.2.1\r\nI|help.zip=5.2.2\r\nI|tesmarq.zip=5.2.3\r\n"
    "I|KVRHELP.ZIP=5.2.4\r\nD|rates.dat=1.1\r\nD|forms=1.2\r\nS|scsupport.dll=3.1\r\n"
    "S|trilogy.cfg=3.2\r\nC|QRS3.ZIP=7.3\r\nC|QRS.ZIP=7.0\r\nC|PX.ZIP=7.5\r\n"
    "U|Engine.ocx=4.1\r\nV|sbwiz32.dll=9.1\r\nV|sbengine.tlb=9.2\r\nW|Backbone.dll=2.0\r\n";

const std::vector<std::pair<std::string, std::string>> kArchives = {
    {"components\\install.zip", "install.zip"},   {"components\\qel_data.zip", "qel_data.zip"},
    {"components\\support.zip", "support.zip"},   {"components\\model.zip", "model.zip"},
    {"components\\plist_both.zip", "plist_data.zip"}, {"register\\runtime_clean\\lib.zip", "lib.zip"},
    {"register\\runtime_clean\\engsvr.zip", "engsvr.zip"},
    {"register\\runtime_clean\\scbkbone.zip", "scbkbone.zip"},
};

class SecondRunScenario : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    sc::Reset();
    RemovePath(kCopyFolder);
    RemovePath(kLoaderLog);
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
    rf::ResetRegistrations();
  }
  // The package in `folder`: the program, its libraries, the settings, every
  // archive and the tag file.
  static void LayOutPackageIn(const std::string& folder) {
    sc::LayOutPackage(folder);
    for (const auto& archive : kArchives) sc::AddPackageFile(archive.first, archive.second);
    WriteFileBytes(sc::PackagePath("package.tag"), kTags);
  }
  static sc::RunResult RunPackage() {
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")), "");
  }
  // Every file below the home folder but the application's log, which every
  // run writes to.
  static Snapshot HomeFiles() {
    Snapshot files = SnapshotFiles(sc::kHomeLong);
    for (auto at = files.begin(); at != files.end();) {
      at = sc::StartsWith(at->first, "debug\\app_log.") ? files.erase(at) : std::next(at);
    }
    return files;
  }
  ScopedEnvironment loaderLog_{"QEL_STANDIN_LOG", kLoaderLog};
};

TEST_F(SecondRunScenario, SecondRunOfACopyOfThePackageChangesNoFileAndNoRecord) {
  RegistrationLog registrations("C:\\second run registrations.log");
  ScopedAssemblyTool regasm;
  sc::LayOutMainInstallation();
  // The application's own price-list loader, and files of an earlier
  // installation that the package replaces: a read-only program, a model, a
  // data file and a registered runtime server.
  ASSERT_TRUE(CopyFileA((FixtureDir() + "\\standins\\qeldownload.exe").c_str(),
                        sc::HomePath("bin\\qeldownload.exe").c_str(), FALSE));
  WriteFileBytes(sc::HomePath("bin\\cfgapp.exe"), "cfgapp.exe of an earlier installation");
  SetFileAttributesA(sc::HomePath("bin\\cfgapp.exe").c_str(), FILE_ATTRIBUTE_READONLY);
  MakeFolders(sc::HomePath("config\\QRS"));
  WriteFileBytes(sc::HomePath("config\\QRS\\qrs.mdl"), "qrs.mdl of an earlier installation");
  WriteFileBytes(sc::HomePath("bin\\rates.dat"), "rates.dat of an earlier installation");
  ASSERT_TRUE(CopyFileA(rf::Path("server_old.dll").c_str(), "C:\\Trilogy\\SCBackbone\\Backbone.dll", FALSE));
  ASSERT_TRUE(rf::RegisterServerFixture("C:\\Trilogy\\SCBackbone\\Backbone.dll"));
  LayOutPackageIn(sc::kPackageDir);
  const Snapshot installed = HomeFiles();

  const sc::RunResult first = RunPackage();
  ASSERT_EQ(first.exitCode, 0u) << first.out;

  // The first run added, replaced and recorded.
  const Snapshot home = HomeFiles();
  const Snapshot trilogy = SnapshotFiles("C:\\Trilogy");
  const Snapshot machine = SnapshotRegistry(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator");
  const Snapshot profile = SnapshotRegistry(HKEY_CURRENT_USER, "Software\\QelConfigurator");
  EXPECT_NE(home.at("bin\\cfgapp.exe"), installed.at("bin\\cfgapp.exe"));
  EXPECT_NE(home.at("config\\QRS\\qrs.mdl"), installed.at("config\\QRS\\qrs.mdl"));
  EXPECT_EQ(installed.count("bin\\kvr\\index.htm"), 0u);
  EXPECT_EQ(home.count("bin\\kvr\\index.htm"), 1u);
  EXPECT_EQ(trilogy.count("Lib\\sbwiz32.dll"), 1u);
  EXPECT_NE(home.at("install\\LocalTag.dat").find("Backbone.dll="), std::string::npos);
  EXPECT_EQ(machine.count("Model_Svr\\W_Data\\:Backbone.dll"), 1u);
  registrations.Clear();

  LayOutPackageIn(kCopyFolder);
  sc::RunResult second;
  {
    // The application is running: its programs are open as a running program's
    // image is, others may read them. Files the run leaves as they are stop
    // nothing.
    std::vector<ScopedHandle> running;
    for (const char* program : {"bin\\cfgapp.exe", "bin\\plstadmn.exe"}) {
      running.emplace_back(CreateFileA(sc::HomePath(program).c_str(), GENERIC_READ | GENERIC_EXECUTE,
                                       FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                       nullptr));
      ASSERT_TRUE(running.back().valid()) << program;
    }
    second = RunPackage();
  }
  EXPECT_EQ(second.exitCode, 0u) << second.out;

  EXPECT_TRUE(Unchanged(home, HomeFiles()));
  EXPECT_TRUE(Unchanged(trilogy, SnapshotFiles("C:\\Trilogy")));
  EXPECT_TRUE(Unchanged(machine, SnapshotRegistry(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator")));
  EXPECT_TRUE(Unchanged(profile, SnapshotRegistry(HKEY_CURRENT_USER, "Software\\QelConfigurator")));
  // The programs ran all the same: each server was registered again.
  EXPECT_EQ(sc::CountOf(registrations.Lines(),
                        "DllRegisterServer new C:\\Trilogy\\SCBackbone\\Backbone.dll key:absent"),
            1u);
  EXPECT_FALSE(FileExists(std::string(kCopyFolder) + "\\install.zip")) << "a clean run deletes its package";
}

// The runtime archive as Info-ZIP and 7-Zip write it, encrypted with the
// package's pass phrase, its members around the sizes in which the unzip
// library, the copies and the same-bytes check read and write (256 KiB pieces,
// 64 KiB copy blocks, 256 KiB compare blocks): qel_inst.exe puts every member
// into the Trilogy Lib folder byte for byte and leaves no temporary file, and
// a second run of a copy of the package changes none of them.
TEST_F(SecondRunScenario, RuntimeArchivesOfOtherWritersAroundBufferSizesDeployWholeAndStayOnASecondRun) {
  const std::string source = FixtureDir() + "\\zip\\boundary\\src";
  const std::vector<std::string> members = ListFolder(source);
  ASSERT_GT(members.size(), 40u);
  for (const char* archive : {"zip-0-P.zip", "zip-9-P.zip", "7zz-p.zip"}) {
    SCOPED_TRACE(archive);
    Clean();
    sc::LayOutMainInstallation();
    const std::string fixture = std::string("zip\\boundary\\") + archive;
    sc::LayOutPackage(sc::kPackageDir, false);
    sc::AddPackageFile(fixture, "lib.zip");

    const sc::RunResult first = RunPackage();
    ASSERT_EQ(first.exitCode, 0u) << first.out;
    std::vector<std::string> deployed = ListFolder("C:\\Trilogy\\Lib");
    for (const std::string& name : members) {
      EXPECT_TRUE(ReadFileBytes("C:\\Trilogy\\Lib\\" + name) == ReadFileBytes(source + "\\" + name)) << name;
    }
    for (const std::string& name : deployed) EXPECT_NE(name[0], '~') << name;
    const Snapshot trilogy = SnapshotFiles("C:\\Trilogy");

    sc::LayOutPackage(kCopyFolder, false);
    sc::AddPackageFile(fixture, "lib.zip");
    const sc::RunResult second = RunPackage();
    EXPECT_EQ(second.exitCode, 0u) << second.out;
    EXPECT_TRUE(Unchanged(trilogy, SnapshotFiles("C:\\Trilogy")));
  }
}

}  // namespace
