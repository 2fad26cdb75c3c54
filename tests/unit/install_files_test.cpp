/*
 * Runs the step that carries unpacked files from the work folder to their places, and checks what
 * it leaves behind: files, registry values, trace entries and console output. A test puts files in
 * the work folder, may write tag lines for them, calls Run and compares the results. The step
 * takes its input from globals such as InstallWorkDir and writes to the machine's registry, so the
 * fixture resets that state before and after a test body.
 */
#include "deploy/install_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/install_run.h"
#include "archive/unpack_steps.h"
#include "deploy/bookkeeping.h"
#include "env/app_settings.h"
#include "env/home_dir.h"
#include "framework/app_profile.h"
#include "framework/scoped_handles.h"
#include "tests/support/deploy_support.h"
#include "tests/support/held_file.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace fx = deploy_fixture;

namespace {

const char kRoot[] = "C:\\Install Files Test";
const char kWork[] = "C:\\Install Files Test\\work dir";
const char kPackage[] = "C:\\Install Files Test\\package";
// Registry paths here have no leading backslash, as they are passed straight to the functions that
// take HKEY_LOCAL_MACHINE and a subkey.
const char kIData[] = "Software\\QelConfigurator\\Model_Svr\\I_Data";
const char kVersionKey[] = "Software\\QelConfigurator\\CfgApp\\Version";

class InstallFilesTest : public ::testing::Test {
 protected:
  // The order matters: old state is cleared first, and the home folder is asked for once the
  // installation exists. InstallWorkDir is set by hand because no unpacking runs here. A failed
  // ASSERT in SetUp keeps the test body from running.
  void SetUp() override {
    fx::ResetMachineState();
    ASSERT_TRUE(installation_.Make({"work dir", "Qel Home\\bin", "Qel Home\\install"}));
    installation_.UsePackageFolder();
    InstallWorkDir = kWork;
    home_ = GetHomeDir();
    ASSERT_FALSE(home_.empty());
  }
  // Runs before the members are destroyed, so the state is reset while installation_ still stands.
  void TearDown() override { fx::ResetMachineState(); }
  static void Work(const std::string& name, const std::string& bytes) {
    WriteFileBytes(std::string(kWork) + "\\" + name, bytes);
  }
  // The name in the work folder is given apart from the fixture's, so a test can choose a spelling
  // in another case.
  static void WorkFixture(const std::string& fixture, const std::string& name) {
    CopyFileA(fx::Path(fixture).c_str(), (std::string(kWork) + "\\" + name).c_str(), FALSE);
  }
  // Replaces the whole tag file, so one call has to hold all the lines a test needs. A line is a
  // letter, a bar, then name=version, ended by CR LF.
  static void Tags(const std::string& lines) { WriteFileBytes(PackageTagPath, lines); }
  std::string Bin(const std::string& name) const { return home_ + "\\bin\\" + name; }
  static std::string Src(const std::string& name) { return std::string(kWork) + "\\" + name; }
  static std::vector<std::string> Trace() {
    return SplitTraceEntries(ReadFileBytes(std::string(kPackage) + "\\qel_inst.trc"));
  }
  // Sorts a copy, so that tests with several files do not depend on the order in which the work
  // folder is walked.
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::string Tag(const std::string& name, const char* key = kIData) {
    if (!RegValueExists(HKEY_LOCAL_MACHINE, key, name)) return "<none>";
    return RegGetString(HKEY_LOCAL_MACHINE, key, name);
  }
  // The step is expected to return true even when a copy fails; a failure shows in the trace and
  // in the missing tag instead.
  std::string Run() {
    StdoutCapture out;
    EXPECT_TRUE(DeployInstallFiles());
    return out.Stop();
  }
  ScopedInstallation installation_{kRoot};
  std::string home_;
};

TEST_F(InstallFilesTest, TableRowsAreMatchedIgnoringCaseAndCopiedRecordedTraced) {
  Work("QEL.MDB", "database");
  Work("MQENV.INI", "[MQ]");
  Work("weblogicENV.ini", "[WL]");
  Work("Amqclchl.TAB", "channels");
  WorkFixture("kvrprcimpexp.dll", "KVRPrcImpExp.dll");
  MakeFolders(Src("Inetwh16.dll\\deep"));  // a folder the table names
  Work("Inetwh16.dll\\part1.bin", "one");
  Work("Inetwh16.dll\\deep\\part2.bin", "two");
  MakeFolders(Src("Extras"));              // a folder it does not
  Work("Extras\\readme.txt", "x");
  Work("unknown.bin", "?");
  Work("cfgapp.zip", "taken by another step");
  // The names differ in case from the files on purpose. Amqclchl.TAB gets no line, so it is copied
  // but leaves no tag.
  Tags("I|qel.mdb=1.0\r\nI|MQENV.INI=2.0\r\nI|kvrprcimpexp.dll=3.0\r\nI|INETWH16.DLL=4.0\r\n");

  std::string out = Run();

  EXPECT_EQ(ReadFileBytes(Bin("QEL.MDB")), "database");
  // The whole list is compared, which also proves that Extras, unknown.bin and cfgapp.zip stayed
  // out of bin.
  EXPECT_EQ(ListFolder(home_ + "\\bin"),
            (std::vector<std::string>{"Amqclchl.TAB", "Inetwh16.dll", "KVRPrcImpExp.dll",
                                      "MQEnv.ini", "QEL.MDB", "WebLogicEnv.ini"}));
  EXPECT_EQ(ReadFileBytes(Bin("Inetwh16.dll\\deep\\part2.bin")), "two");
  EXPECT_EQ(ReadFileBytes(Bin("WebLogicEnv.ini")), "[WL]");
  // A folder gives a single entry: Inetwh16.dll holds two files, yet one line stands for both.
  EXPECT_EQ(Sorted(Trace()),
            Sorted({"After copy " + Src("QEL.MDB") + " to " + Bin("QEL.MDB"),
                    "After copy " + Src("MQENV.INI") + " to " + home_ + "\\bin\\MQEnv.ini",
                    "After copy " + Src("weblogicENV.ini") + " to " + home_ + "\\bin\\WebLogicEnv.ini",
                    "After copy " + Src("Amqclchl.TAB") + " to " + Bin("Amqclchl.TAB"),
                    "After copy " + Src("KVRPrcImpExp.dll") + " to " + Bin("KVRPrcImpExp.dll"),
                    "After copy " + Src("Inetwh16.dll") + " to " + Bin("Inetwh16.dll")}));
  // Recorded under the name as found, with the stamp of the destination.
  EXPECT_EQ(Tag("QEL.MDB"), "1.0-" + MakeFileStamp(Bin("QEL.MDB")));
  EXPECT_EQ(Tag("MQENV.INI"), "2.0-" + MakeFileStamp(home_ + "\\bin\\MQEnv.ini"));
  EXPECT_EQ(Tag("KVRPrcImpExp.dll"), "3.0-" + MakeFileStamp(Bin("KVRPrcImpExp.dll")));
  EXPECT_EQ(Tag("Inetwh16.dll"), "4.0-" + MakeFileStamp(Bin("Inetwh16.dll")));
  EXPECT_EQ(Tag("Amqclchl.TAB"), "<none>");
  // KVRPrcImpExp.dll is registered where it was copied to.
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, std::string("CLSID\\") + fx::kPrcImpExpClsid +
                                                   "\\InprocServer32"),
            Bin("KVRPrcImpExp.dll"));
  EXPECT_NE(out.find("Registered " + Bin("KVRPrcImpExp.dll") + "\n"), std::string::npos) << out;
  // The closing message has 22 characters with its line feed, so this checks that nothing is
  // printed after it.
  EXPECT_EQ(out.substr(out.size() - 22), "Copied install files.\n") << out;
}

// CopyFile refuses to overwrite a read-only file, so a plain copy would leave "old" in place.
TEST_F(InstallFilesTest, ReadOnlyDestinationIsReplaced) {
  WriteFileBytes(Bin("qel.mdb"), "old");
  SetFileAttributesA(Bin("qel.mdb").c_str(), FILE_ATTRIBUTE_READONLY);
  Work("qel.mdb", "new");
  Run();
  EXPECT_EQ(ReadFileBytes(Bin("qel.mdb")), "new");
  EXPECT_EQ(Trace(), std::vector<std::string>{"After copy " + Src("qel.mdb") + " to " + Bin("qel.mdb")});
}

// The open handle keeps QEL.MDB from being overwritten. soa.txt is there to show that one failed
// copy does not stop the files beside it from being copied and recorded.
TEST_F(InstallFilesTest, FailedCopyIsTracedAndNotRecorded) {
  Work("QEL.MDB", "new");
  Work("soa.txt", "soa");
  Tags("I|QEL.MDB=1.0\r\nI|SOA.TXT=2.0\r\n");
  WriteFileBytes(Bin("QEL.MDB"), "held");
  ScopedHandle held = HoldFile(Bin("QEL.MDB"), GENERIC_READ | GENERIC_WRITE);
  ASSERT_TRUE(held.valid());
  std::string out = Run();
  // Let go before the checks, since the hold could also stand in the way of reading the file.
  held.reset();
  EXPECT_EQ(ReadFileBytes(Bin("QEL.MDB")), "held");
  EXPECT_EQ(Tag("QEL.MDB"), "<none>");
  EXPECT_EQ(Tag("soa.txt"), "2.0-" + MakeFileStamp(Bin("soa.txt")));
  EXPECT_EQ(Sorted(Trace()), Sorted({"Could not copy " + Src("QEL.MDB") + " to " + Bin("QEL.MDB"),
                                     "After copy " + Src("soa.txt") + " to " + Bin("soa.txt")}));
  // The whole output is compared: the failure is told in the trace and not on the console.
  EXPECT_EQ(out, "Copied install files.\n");
}

TEST_F(InstallFilesTest, OnlyUnknownNamesOrNoWorkFolderGiveJustTheClosingMessage) {
  Work("notes.txt", "n");
  Work("cfgapp.zip", "z");
  MakeFolders(Src("bin"));
  EXPECT_EQ(Run(), "Copied install files.\n");
  EXPECT_TRUE(Trace().empty());
  EXPECT_TRUE(ListFolder(home_ + "\\bin").empty());
  InstallWorkDir = std::string(kRoot) + "\\never unpacked";
  EXPECT_EQ(Run(), "Copied install files.\n");
  // A step that never formed its work folder leaves the path empty: the walk
  // must not fall back to the root of the current drive.
  InstallWorkDir.clear();
  // A name the table knows, placed where the pattern \*.* would find it: a walk of the drive's
  // root would copy it to bin and fail the checks below.
  WriteFileBytes("C:\\qel.mdb", "not part of any package");
  char saved[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, saved);
  SetCurrentDirectoryA("C:\\");
  // EXPECT and not ASSERT, so that the current folder is put back and the planted file deleted
  // even after a mismatch.
  EXPECT_EQ(Run(), "Copied install files.\n");
  SetCurrentDirectoryA(saved);
  DeleteFileA("C:\\qel.mdb");
  EXPECT_TRUE(Trace().empty());
  EXPECT_TRUE(ListFolder(home_ + "\\bin").empty());
}

// The version files are read for their values but neither copied to bin nor traced. A key the file
// lacks writes no value: without Target_Ver there is no CfgApp_Version.
TEST_F(InstallFilesTest, VersionFilesWriteOnlyTheKeysTheyHold) {
  Work("CFGAPP_INST.DAT", "[Version]\r\nQEL_Ver=7.1.0\r\n");
  Run();
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kVersionKey, "QEL_Version"), "7.1.0");
  EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kVersionKey, "CfgApp_Version"));
  EXPECT_FALSE(FileExists(Bin("CFGAPP_INST.DAT")));
  EXPECT_TRUE(Trace().empty());

  // With the first file gone, the second run can take QEL_Ver from plstadmn_inst.dat alone, and
  // 7.2.0 replaces the 7.1.0 written before. Target_Ver goes to PlstAdmn_Version here.
  RemovePath(Src("CFGAPP_INST.DAT"));
  Work("plstadmn_inst.dat", "[Version]\r\nTarget_Ver=3.2\r\nQEL_Ver=7.2.0\r\n");
  Run();
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kVersionKey, "PlstAdmn_Version"), "3.2");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kVersionKey, "QEL_Version"), "7.2.0");
}

// The version values have one key of their own, which does not move with the
// key the application's profile is kept under.
TEST_F(InstallFilesTest, VersionValuesGoUnderTheirFixedKeyWhateverTheApplicationKey) {
  const struct {
    const char* registryKey;
    const char* profile;
  } cases[] = {
      {"QelConfigurator", "CfgApp"},
      {"Brantel Configurator", "CfgApp"},
      {"QelConfigurator", "Brancfg"},
  };
  // QEL_Ver stands in just one of the two files, so the expected QEL_Version does not depend on
  // which is read first.
  Work("cfgapp_inst.dat", "[Version]\r\nTarget_Ver=5.2\r\nQEL_Ver=7.1.0\r\n");
  Work("plstadmn_inst.dat", "[Version]\r\nTarget_Ver=3.2\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.registryKey) + "\\" + c.profile);
    // Removes the values of the case before, which would otherwise satisfy the checks of this one.
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kVersionKey);
    SetRegistryKey(c.registryKey);
    SetProfileName(c.profile);
    // Formed while the case's key and profile are set, before SetupApplicationProfile is called.
    // The first character is dropped so that the path compares with kVersionKey.
    const std::string profileKey = AppKeyPath("Version").substr(1);
    Run();
    SetupApplicationProfile();
    EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kVersionKey, "CfgApp_Version"), "5.2");
    EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kVersionKey, "QEL_Version"), "7.1.0");
    EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kVersionKey, "PlstAdmn_Version"), "3.2");
    // Where both paths are the same, the key rightly exists, so its absence can be checked only
    // when they differ.
    if (profileKey != kVersionKey) {
      EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, profileKey)) << profileKey;
    }
  }
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Brantel Configurator");
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Brancfg");
}

TEST_F(InstallFilesTest, PriceListArchiveGoesToTheTemplateFolderWithItsBareTag) {
  Work("PList.zip", "prices");
  Tags("P|plist.zip=4.5\r\n");
  Run();
  const std::string target = home_ + "\\data\\ref\\template\\PList.zip";
  EXPECT_EQ(ReadFileBytes(target), "prices");
  EXPECT_EQ(Tag("PList.zip", "Software\\QelConfigurator\\Model_Svr\\P_Data"), "4.5");
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Copied " + Src("PList.zip") + " to " + target,
                                               "After tag writing for PList.zip"}));
}

// A file named data makes it impossible to create folders below that path. The copy then fails,
// and neither the tag nor the entry about tag writing may appear.
TEST_F(InstallFilesTest, PriceListArchiveThatCannotBeCopiedIsNotRecorded) {
  WriteFileBytes(home_ + "\\data", "a file where the data folder belongs");
  Work("plist.zip", "prices");
  Tags("P|plist.zip=4.5\r\n");
  Run();
  const std::string target = home_ + "\\data\\ref\\template\\plist.zip";
  EXPECT_EQ(Tag("plist.zip", "Software\\QelConfigurator\\Model_Svr\\P_Data"), "<none>");
  EXPECT_EQ(Trace(), std::vector<std::string>{"Could not copy " + Src("plist.zip") + " to " + target});
}

TEST_F(InstallFilesTest, RegistryFilesAreMergedAndCopiedToBin) {
  WorkFixture("npl.reg", "npl.reg");
  WorkFixture("ZQWebServiceClient.reg", "zqwebserviceclient.reg");
  const std::string shipped = ReadFileBytes(fx::Path("ZQWebServiceClient.reg"));
  Run();
  const std::string homeBin = home_ + "\\bin";
  // The merged command already names this installation's bin folder, so the file has to be
  // rewritten before it is merged.
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelNplFile\\shell\\open\\command"),
            "Open= " + homeBin + "\\qeldownload.exe -I %1");
  // The copy in bin is the rewritten file; the other one is as shipped.
  EXPECT_NE(ReadFileBytes(Bin("npl.reg")).find("Open= " + homeBin + "\\qeldownload.exe"),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(Bin("zqwebserviceclient.reg")), shipped);
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kWebClientKey, "Endpoint"),
            "http://localhost/zq/service.asmx");
}

// The library goes to System32 under its name as found, while the runtime installer is started
// from the work folder and gets no copy entry.
TEST_F(InstallFilesTest, WebServiceClientGoesToSystem32AndRuntimeInstallerIsOnlyRun) {
  Work("zqwebserviceclient.DLL", "client library");
  CopyFileA((FixtureDir() + "\\standins\\vcredist_x86.exe").c_str(),
            Src("vcredist_x86.exe").c_str(), FALSE);
  Run();
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string system = std::string(windows) + "\\System32\\zqwebserviceclient.DLL";
  EXPECT_EQ(ReadFileBytes(system), "client library");
  // The started program logs its full command line, then its arguments one by one. The path is
  // quoted because the work folder's name has spaces.
  EXPECT_EQ(ReadFileBytes(Src("vcredist_x86.log")),
            "\"" + Src("vcredist_x86.exe") + "\" /passive /norestart\r\n/passive\r\n/norestart\r\n");
  EXPECT_FALSE(FileExists(Bin("vcredist_x86.exe")));
  EXPECT_EQ(Sorted(Trace()), Sorted({"After copy " + Src("zqwebserviceclient.DLL") + " to " + system,
                                     "START: VC10 Runtime installation...",
                                     "END: VC10 Runtime installation."}));
}

}  // namespace
