#include "deploy/prerequisite_installers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/install_run.h"
#include "env/app_settings.h"
#include "env/home_dir.h"
#include "tests/support/deploy_support.h"
#include "tests/support/test_env.h"

namespace fx = deploy_fixture;

namespace {

const char kAppKey[] = "Software\\QelConfigurator\\CfgApp\\Application";
// Work folder and home folder with blanks: every path reaches the command lines
// in its long form.
const char kWork[] = "C:\\with blanks\\work dir";
const char kHome[] = "C:\\with blanks\\Qel Home";
const char kTrace[] = "C:\\with blanks\\package";

std::vector<std::string> TraceEntries() {
  return SplitTraceEntries(ReadFileBytes(std::string(kTrace) + "\\qel_inst.trc"));
}

class PrerequisiteInstallersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupApplicationProfile();
    Clean();
    MakeFolders(kWork);
    MakeFolders(bin_);
    MakeFolders(kTrace);
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", kHome);
    savedPackageDir_ = PackageDir;
    PackageDir = kTrace;
  }
  void TearDown() override {
    PackageDir = savedPackageDir_;
    Clean();
  }
  void Clean() {
    fx::ResetMachineState();
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator");
    RemovePath("C:\\with blanks");
    ResetHomeDirCache();
  }
  // A fixture file copied into the work folder.
  static std::string InWork(const std::string& fixture, const std::string& name = "") {
    std::string target = std::string(kWork) + "\\" + (name.empty() ? fixture : name);
    CopyFileA(fx::Path(fixture).c_str(), target.c_str(), FALSE);
    return target;
  }
  std::string InBin(const std::string& fixture) {
    std::string target = bin_ + "\\" + fixture;
    CopyFileA(fx::Path(fixture).c_str(), target.c_str(), FALSE);
    return target;
  }
  static std::string ServerPath(const char* clsid) {
    return RegDefaultValue(HKEY_CLASSES_ROOT, std::string("CLSID\\") + clsid + "\\InprocServer32");
  }
  std::string bin_ = std::string(kHome) + "\\bin";
  std::string savedPackageDir_;
};

TEST(RewriteLoaderLine, PutsHomeBinBeforeTheLoaderAfterTheLastEquals) {
  const std::string bin = "C:\\PROGRA~1\\QEL\\bin";
  struct Case {
    const char* line;
    const char* rewritten;
  };
  const std::vector<Case> cases = {
      {"Open=qeldownload.exe -I %1", "Open= C:\\PROGRA~1\\QEL\\bin\\qeldownload.exe -I %1"},
      // The last "=" stands in the loader's options: the loader's name twice.
      {"cmd=qeldownload.exe -mode=x",
       "cmd=qeldownload.exe -mode= C:\\PROGRA~1\\QEL\\bin\\qeldownload.exe -mode=x"},
      {"Open=QELDOWNLOAD.EXE -I %1", "Open=QELDOWNLOAD.EXE -I %1"},  // case counts
      {"qeldownload.exe -I %1", "qeldownload.exe -I %1"},            // no "="
      {"Open=notepad.exe %1", "Open=notepad.exe %1"},                // no loader
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RewriteLoaderLine(c.line, bin), c.rewritten) << c.line;
}

TEST_F(PrerequisiteInstallersTest, LoaderRegFileIsRewrittenInPlaceAndMerged) {
  const std::string reg = InWork("npl.reg");
  MergeLoaderRegFile(reg);
  const std::string homeBin = GetHomeDir("\\bin");
  ASSERT_FALSE(homeBin.empty());
  const std::string lines = ReadFileBytes(reg);
  EXPECT_NE(lines.find("command = Open= " + homeBin + "\\qeldownload.exe -I %1\r\n"),
            std::string::npos) << lines;
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelNplFile\\shell\\open\\command"),
            "Open= " + homeBin + "\\qeldownload.exe -I %1");
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelNplFile\\shell\\merge\\command"),
            "qeldownload.exe -M -mode= " + homeBin + "\\qeldownload.exe -M -mode=merge %1");
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelNplFile\\shell\\edit\\command"),
            "QELDOWNLOAD.EXE -E %1");
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, ".npl"), "QelNplFile");
}

TEST_F(PrerequisiteInstallersTest, UnreadableLoaderRegFileIsNotWritten) {
  const std::string missing = std::string(kWork) + "\\apl.reg";
  MergeLoaderRegFile(missing);
  EXPECT_FALSE(FileExists(missing));
  const std::string empty = std::string(kWork) + "\\npl.reg";
  WriteFileBytes(empty, "");
  MergeLoaderRegFile(empty);
  EXPECT_EQ(ReadFileBytes(empty), "");
}

TEST_F(PrerequisiteInstallersTest, RegFileIsMergedAsShipped) {
  const std::string reg = InWork("ZQWebServiceClient.reg");
  const std::string shipped = ReadFileBytes(reg);
  MergeRegFile(reg);
  EXPECT_EQ(ReadFileBytes(reg), shipped);
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kWebClientKey, "Endpoint"),
            "http://localhost/zq/service.asmx");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kWebClientKey, "Client"),
            "C:\\Program Files\\ZQ Web\\qeldownload.exe");
}

TEST_F(PrerequisiteInstallersTest, CopiedServerIsRegisteredOnItsPathWithBlanks) {
  const std::string dll = InWork("kvrprcimpexp.dll");
  StdoutCapture out;
  RegisterCopiedServer(dll);
  RegisterCopiedServer(std::string(kWork) + "\\missing.dll");
  EXPECT_EQ(out.Stop(), "Registered " + dll + "\n");
  EXPECT_EQ(ServerPath(fx::kPrcImpExpClsid), dll);
  EXPECT_TRUE(TraceEntries().empty());
}

TEST_F(PrerequisiteInstallersTest, PackagesInstallForRealWithStartAndEnd) {
  StdoutCapture out;
  RunMsiInstall(InWork("msxml.msi"), kMsxmlTexts);
  RunMsiInstall(InWork("soapsdk.msi"), kSoapTexts);
  EXPECT_EQ(out.Stop(),
            "START: MSXML installation...\nEND: MSXML installation.\n"
            "START: SOAP installation...\nEND: SOAP installation.\n");
  EXPECT_EQ(TraceEntries(),
            (std::vector<std::string>{"START: MSXML installation...", "END: MSXML installation.",
                                      "START: SOAP installation...", "END: SOAP installation."}));
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kPackagesKey, "msxml"), "installed");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kPackagesKey, "soapsdk"), "installed");
}

TEST_F(PrerequisiteInstallersTest, MissingPackageShowsItsTextsAndRunsNothing) {
  StdoutCapture out;
  RunMsiInstall(std::string(kWork) + "\\msxml.msi", kMsxmlTexts);
  RunMsiInstall(std::string(kWork) + "\\soapsdk.msi", kSoapTexts);
  EXPECT_EQ(out.Stop(), "Could not install MSXML component.\nCould not install MSSOAP component.\n");
  EXPECT_EQ(TraceEntries(), (std::vector<std::string>{"Could not install MSXML component.",
                                                      "Coutd not install MSSOAP component."}));
}

TEST_F(PrerequisiteInstallersTest, RuntimeInstallerGetsItsQuotedPathAndTwoSwitches) {
  const std::string installer = std::string(kWork) + "\\vcredist_x86.exe";
  CopyFileA((FixtureDir() + "\\standins\\vcredist_x86.exe").c_str(), installer.c_str(), FALSE);
  const std::string log = std::string(kWork) + "\\vcredist_x86.log";
  StdoutCapture out;
  RunVcRuntimeInstall(installer);
  EXPECT_EQ(out.Stop(), "START: VC10 Runtime installation...\nEND: VC10 Runtime installation.\n");
  EXPECT_EQ(ReadFileBytes(log),
            "\"" + installer + "\" /passive /norestart\r\n/passive\r\n/norestart\r\n");
  EXPECT_EQ(TraceEntries(), (std::vector<std::string>{"START: VC10 Runtime installation...",
                                                      "END: VC10 Runtime installation."}));
}

TEST_F(PrerequisiteInstallersTest, ClosingBlockRegistersHandlerOnlyWhileComLacksIt) {
  InBin("tqconfig.dll");
  InBin("actsafe.reg");
  InBin("kvrsoapheaderhandler.dll");
  const std::string homeBin = GetHomeDir("\\bin");
  const std::string start = "START: KVR SOAP Header Handler installation...";
  const std::string end = "END: KVR SOAP Header Handler installation.";
  {
    StdoutCapture out;
    FinishInstallFiles();
    EXPECT_EQ(out.Stop(), "Registered tqconfig.dll\nMade tqconfig.dll 'safe'\n" + start + "\n" +
                              end + "\n");
  }
  EXPECT_EQ(ServerPath(fx::kTqconfigClsid), homeBin + "\\tqconfig.dll");
  EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, fx::kActsafeCategoryKey));
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, std::string(fx::kSoapHandlerProgId) + "\\CLSID"),
            fx::kSoapHandlerClsid);
  EXPECT_EQ(TraceEntries(), (std::vector<std::string>{start, end}));

  // Again with the handler known to COM: tqconfig and actsafe once more, the
  // handler not.
  RegDeleteKeyTree(HKEY_CLASSES_ROOT, std::string("CLSID\\") + fx::kTqconfigClsid);
  {
    StdoutCapture out;
    FinishInstallFiles();
    EXPECT_EQ(out.Stop(), "Registered tqconfig.dll\nMade tqconfig.dll 'safe'\n");
  }
  EXPECT_EQ(ServerPath(fx::kTqconfigClsid), homeBin + "\\tqconfig.dll");
  EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, fx::kActsafeCategoryKey));
  EXPECT_EQ(TraceEntries().size(), 2u);
}

TEST_F(PrerequisiteInstallersTest, ClosingBlockSkipsWhatIsNotInBin) {
  StdoutCapture out;
  FinishInstallFiles();
  EXPECT_EQ(out.Stop(), "");
  EXPECT_TRUE(TraceEntries().empty());
  EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + fx::kTqconfigClsid));
}

}  // namespace
