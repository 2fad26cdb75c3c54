// Real runs of qel_inst.exe that deploy an install archive: the dispatch of its
// entries, the prerequisite packages, registry merges and COM registrations, the
// closing registrations of a later run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/deploy_support.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;
namespace fx = deploy_fixture;

namespace {

const char kIData[] = "Software\\QelConfigurator\\Model_Svr\\I_Data";
const char kVersionKey[] = "Software\\QelConfigurator\\CfgApp\\Version";
const char kHandlerStart[] = "START: KVR SOAP Header Handler installation...";

// Each test lays out a main installation and a package with LayOut, runs the program through
// sc::Run, then compares its output, the trace, the files under the home folder and the registry.
// The registry and the files belong to the whole machine, so tests that share this fixture must
// not run at the same time.
class DeployScenario : public ::testing::Test {
 protected:
  // The cleanup runs before the test as well as after it, so that leftovers of a run that was
  // killed before TearDown cannot satisfy or spoil an expectation.
  void SetUp() override {
    sc::Reset();
    fx::ResetMachineState();
    DeleteFileA(standinLog_.c_str());
  }
  void TearDown() override {
    DeleteFileA(standinLog_.c_str());
    fx::ResetMachineState();
    sc::Reset();
  }
  // A main installation and a package whose install.zip is the given fixture.
  static void LayOut(const std::string& archive, const std::string& tags) {
    // An empty archive name leaves the package without install.zip. The tags go into package.tag
    // byte for byte, so callers supply the CRLF line ends themselves.
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    if (!archive.empty()) sc::AddPackageFile("deploy\\" + archive, "install.zip");
    WriteFileBytes(sc::PackagePath("package.tag"), tags);
  }
  static std::string Bin(const std::string& name) { return sc::HomeDir() + "\\bin\\" + name; }
  // The trace entry "<verb> <work folder>\<name> to <destination>", if any.
  static std::string CopyEntry(const std::string& verb, const std::string& name,
                               const std::string& destination) {
    // The work folder is not known here, so only the verb and the end of the entry are compared,
    // and the first match wins. The backslash that opens the tail makes the whole file name count:
    // "QEL.MDB" does not match an entry for "OLDQEL.MDB". The comparison is case-sensitive, so
    // callers must give the spelling the trace uses.
    for (const std::string& entry : sc::TraceEntries()) {
      const std::string tail = "\\" + name + " to " + destination;
      if (entry.rfind(verb + " ", 0) == 0 && entry.size() > tail.size() &&
          entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0) {
        return entry;
      }
    }
    return std::string();
  }
  static std::string Tag(const std::string& name) {
    if (!RegValueExists(HKEY_LOCAL_MACHINE, kIData, name)) return "<none>";
    return RegGetString(HKEY_LOCAL_MACHINE, kIData, name);
  }
  static bool Has(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
  }
  // This member must stay above standinLogSetting_: members are initialised in the order of
  // declaration, and the setting reads this path. Both exist before SetUp runs, because the
  // fixture is constructed first.
  const std::string standinLog_ = "C:\\deploy_scenario_vcredist.log";
  ScopedEnvironment standinLogSetting_{"QEL_STANDIN_LOG", standinLog_};
};

TEST_F(DeployScenario, InstallArchiveEntriesAreDispatchedByName) {
  // The spellings differ on purpose from those expected below, for example KVRPRCIMPEXP.DLL here
  // and KVRPrcImpExp.dll in bin, so a tag has to find its file without regard to case.
  LayOut("install_walk.zip", "I|QEL.MDB=1.0\r\ni|mqenv.ini=2.0\r\nI|KVRPRCIMPEXP.DLL=3.0\r\n"
                             "P|plist.zip=4.0\r\n");
  sc::RunResult run = sc::Run();
  ASSERT_EQ(run.exitCode, 0u) << run.out;
  // The whole listing is compared, so an extra file fails the test too. Inetwh16.dll is a folder
  // despite its name, as the nested part2.bin read below shows.
  EXPECT_EQ(ListFolder(sc::HomePath("bin")),
            (std::vector<std::string>{"Inetwh16.dll", "KVRPrcImpExp.dll", "MQEnv.ini", "QEL.MDB",
                                      "Tqconfig.dll", "amqclchl.tab"}));
  EXPECT_EQ(ReadFileBytes(sc::HomePath("bin\\Inetwh16.dll\\deep\\part2.bin")), "second part\r\n");
  EXPECT_TRUE(FileExists(sc::HomePath("data\\ref\\template\\plist.zip")));
  for (const char* name : {"QEL.MDB", "KVRPrcImpExp.dll", "amqclchl.tab", "Inetwh16.dll"}) {
    EXPECT_NE(CopyEntry("After copy", name, Bin(name)), "") << name;
  }
  // The source is expected in upper case and the destination in mixed case, and CopyEntry tells
  // them apart.
  EXPECT_NE(CopyEntry("After copy", "MQENV.INI", Bin("MQEnv.ini")), "");
  EXPECT_EQ(CopyEntry("After copy", "Extras", Bin("Extras")), "");
  EXPECT_NE(CopyEntry("Copied", "plist.zip", sc::HomeDir() + "\\data\\ref\\template\\plist.zip"), "");
  EXPECT_TRUE(sc::TraceHas("After tag writing for plist.zip"));
  EXPECT_EQ(Tag("QEL.MDB").substr(0, 4), "1.0-");
  EXPECT_EQ(Tag("QEL.MDB").size(), 4u + 16u);
  EXPECT_EQ(Tag("MQENV.INI").substr(0, 4), "2.0-");
  EXPECT_EQ(Tag("KVRPrcImpExp.dll").substr(0, 4), "3.0-");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr\\P_Data",
                         "plist.zip"), "4.0");
  // LocalTag.dat keeps only the part after the hyphen, so "1.0-" is put back before comparing it
  // with the registry. The 16 characters and the terminator fit the buffer of 32.
  char localTag[32] = {};
  GetPrivateProfileStringA("I_Data", "QEL.MDB", "<none>", localTag, sizeof(localTag),
                           sc::HomePath("install\\LocalTag.dat").c_str());
  EXPECT_EQ(std::string("1.0-") + localTag, Tag("QEL.MDB"));
  // cfgapp_inst.dat holds only QEL_Ver.
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kVersionKey, "QEL_Version"), "7.1.0");
  EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kVersionKey, "CfgApp_Version"));
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, std::string("CLSID\\") + fx::kPrcImpExpClsid +
                                                   "\\InprocServer32"),
            Bin("KVRPrcImpExp.dll"));
  EXPECT_TRUE(Has(run.out, "Registered " + Bin("KVRPrcImpExp.dll") + "\r\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "Copied install files.\r\n")) << run.out;
  EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
}

TEST_F(DeployScenario, PrerequisitesInstallAndTheClosingBlockRepeatsOnALaterRun) {
  LayOut("install_prereq.zip", "I|npl.reg=1\r\n");
  sc::RunResult first = sc::Run();
  ASSERT_EQ(first.exitCode, 0u) << first.out;
  // Each pair is one string, so its lines must follow each other directly in the output, with
  // nothing printed between START and END.
  for (const char* pair : {"START: MSXML installation...\r\nEND: MSXML installation.\r\n",
                           "START: SOAP installation...\r\nEND: SOAP installation.\r\n",
                           "Registered tqconfig.dll\r\nMade tqconfig.dll 'safe'\r\n"}) {
    EXPECT_TRUE(Has(first.out, pair)) << pair << "\n" << first.out;
  }
  for (const char* entry : {"START: MSXML installation...", "END: MSXML installation.",
                            "START: SOAP installation...", "END: SOAP installation.",
                            "START: VC10 Runtime installation...", "END: VC10 Runtime installation.",
                            kHandlerStart, "END: KVR SOAP Header Handler installation."}) {
    EXPECT_TRUE(sc::TraceHas(entry)) << entry;
    EXPECT_TRUE(Has(first.out, std::string(entry) + "\r\n")) << entry;
  }
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kPackagesKey, "msxml"), "installed");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kPackagesKey, "soapsdk"), "installed");
  const std::string homeBin = sc::HomeDir() + "\\bin";
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelNplFile\\shell\\open\\command"),
            "Open= " + homeBin + "\\qeldownload.exe -I %1");
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelNplFile\\shell\\edit\\command"),
            "QELDOWNLOAD.EXE -E %1");
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelAplFile\\shell\\open\\command"),
            homeBin + "\\qeldownload.exe -A %1");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kWebClientKey, "Client"),
            "C:\\Program Files\\ZQ Web\\qeldownload.exe");
  // The copy left in bin must itself contain the real home path, not just the registry values
  // merged from it.
  EXPECT_TRUE(Has(ReadFileBytes(sc::HomePath("bin\\npl.reg")), "Open= " + homeBin));
  EXPECT_EQ(Tag("npl.reg").substr(0, 2), "1-");
  const std::string tqServer = std::string("CLSID\\") + fx::kTqconfigClsid + "\\InprocServer32";
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, tqServer), homeBin + "\\tqconfig.dll");
  EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, fx::kActsafeCategoryKey));
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, std::string(fx::kSoapHandlerProgId) + "\\CLSID"),
            fx::kSoapHandlerClsid);
  // The expected text is the end of the quoted command line followed by each switch on a line of
  // its own, which shows that the switches arrived as two separate arguments.
  std::string vcLog = ReadFileBytes(standinLog_);
  EXPECT_TRUE(Has(vcLog, "\\vcredist_x86.exe\" /passive /norestart\r\n/passive\r\n/norestart\r\n")) << vcLog;
  EXPECT_FALSE(FileExists(sc::HomePath("bin\\vcredist_x86.exe")));
  EXPECT_FALSE(FileExists(sc::HomePath("bin\\msxml.msi")));

  // A later package without install.zip: tqconfig.dll and actsafe.reg in bin are
  // registered and merged again; the handler, known to COM now, is left alone.
  RegDeleteKeyTree(HKEY_CLASSES_ROOT, std::string("CLSID\\") + fx::kTqconfigClsid);
  ASSERT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, fx::kActsafeCategoryKey));
  // LayOut is not used here because it would lay out the main installation again, while this run
  // depends on the files the first one put in bin.
  sc::LayOutPackage();
  sc::RunResult second = sc::Run();
  ASSERT_EQ(second.exitCode, 0u) << second.out;
  EXPECT_TRUE(Has(second.out, "Registered tqconfig.dll\r\nMade tqconfig.dll 'safe'\r\n"))
      << second.out;
  EXPECT_FALSE(Has(second.out, "KVR SOAP Header Handler")) << second.out;
  EXPECT_FALSE(Has(sc::TraceBytes(), "KVR SOAP Header Handler"));
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, tqServer), homeBin + "\\tqconfig.dll");
  EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, fx::kActsafeCategoryKey));
}

TEST_F(DeployScenario, ArchiveOfUnknownNamesGivesOnlyTheClosingMessage) {
  LayOut("install_unknown.zip", "I|notes.txt=1\r\n");
  sc::RunResult run = sc::Run();
  ASSERT_EQ(run.exitCode, 0u) << run.out;
  // Only the closing block, and nothing for it to do: the main installation's
  // own Tqconfig.dll is the empty placeholder, which is no server.
  EXPECT_TRUE(Has(run.out, ".\r\nCopied install files.\r\n")) << run.out;
  // Leaving off the first letter catches both "Registered" and "register".
  EXPECT_FALSE(Has(run.out, "egister")) << run.out;
  EXPECT_FALSE(Has(sc::TraceBytes(), "egister"));
  EXPECT_FALSE(Has(sc::TraceBytes(), "After copy"));
  EXPECT_EQ(ListFolder(sc::HomePath("bin")), std::vector<std::string>{"Tqconfig.dll"});
  // The name is listed in package.tag, yet a file that was not deployed must not gain a tag in the
  // registry.
  EXPECT_EQ(Tag("notes.txt"), "<none>");
}

}  // namespace
