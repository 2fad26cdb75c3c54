#include "deploy/prerequisite_installers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/install_run.h"
#include "deploy/reg_file_rewrite.h"
#include "env/app_settings.h"
#include "env/home_dir.h"
#include "framework/run_options.h"
#include "tests/support/deploy_support.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"
#include "trace/run_failures.h"

namespace fx = deploy_fixture;

namespace {

// Work folder and home folder with blanks: every path reaches the command lines
// in its long form.
const char kWork[] = "C:\\with blanks\\work dir";
// The long form. GetHomeDir gives the short form of the same folder, so expectations about paths
// the code writes itself start from GetHomeDir and not from here.
const char kHome[] = "C:\\with blanks\\Qel Home";
const char kTrace[] = "C:\\with blanks\\package";

// Without a trace file the list is empty, which the tests use to show that nothing was traced.
std::vector<std::string> TraceEntries() {
  return SplitTraceEntries(ReadFileBytes(std::string(kTrace) + "\\qel_inst.trc"));
}

class PrerequisiteInstallersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleaning first as well as last keeps keys of a run that broke off from passing for a
    // successful merge.
    CleanMachine();
    ASSERT_TRUE(installation_.Make({"work dir", "Qel Home\\bin", "package"}));
    // The trace is written to the package folder, so this has to be set before the first call
    // under test.
    PackageDir = kTrace;
  }
  void TearDown() override { CleanMachine(); }
  // The keys listed here come from the registry files in the regforms folder and are removed in
  // addition to the common reset.
  static void CleanMachine() {
    fx::ResetMachineState();
    for (const char* key : {"QelFormRegedit", "QelFormRegedit4", "QelFormVersion5",
                            "QelFormVersion5Ansi", "QelFormUtf8Bom", "QelFormNoLoader"}) {
      RegDeleteKeyTree(HKEY_CLASSES_ROOT, key);
    }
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
  // The default value of InprocServer32 is the path COM loads the library from, so it shows both
  // that a server was registered and where.
  static std::string ServerPath(const char* clsid) {
    return RegDefaultValue(HKEY_CLASSES_ROOT, std::string("CLSID\\") + clsid + "\\InprocServer32");
  }
  ScopedInstallation installation_{"C:\\with blanks"};
  std::string bin_ = std::string(kHome) + "\\bin";
};

TEST_F(PrerequisiteInstallersTest, LoaderRegFileIsRewrittenInPlaceAndMerged) {
  const std::string reg = InWork("npl.reg");
  MergeLoaderRegFile(reg);
  // The short form, and the one the rewrite uses; a long path with blanks would not match the
  // lines below.
  const std::string homeBin = GetHomeDir("\\bin");
  ASSERT_FALSE(homeBin.empty());
  const std::string lines = ReadFileBytes(reg);
  EXPECT_NE(lines.find("command = Open= " + homeBin + "\\qeldownload.exe -I %1\r\n"),
            std::string::npos) << lines;
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelNplFile\\shell\\open\\command"),
            "Open= " + homeBin + "\\qeldownload.exe -I %1");
  // The line is cut behind "-mode=" and continued from the loader's name, so the whole command
  // from "qeldownload.exe -M" on follows the inserted folder.
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelNplFile\\shell\\merge\\command"),
            "qeldownload.exe -M -mode= " + homeBin + "\\qeldownload.exe -M -mode=merge %1");
  // The name in capitals does not count as the loader, so this line is merged as it was.
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelNplFile\\shell\\edit\\command"),
            "QELDOWNLOAD.EXE -E %1");
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, ".npl"), "QelNplFile");
}

// Neither a missing nor an empty file offers anything to rewrite. The first must not come into
// being through the attempt, and the second must stay empty.
TEST_F(PrerequisiteInstallersTest, UnreadableLoaderRegFileIsNotWritten) {
  const std::string missing = std::string(kWork) + "\\apl.reg";
  MergeLoaderRegFile(missing);
  EXPECT_FALSE(FileExists(missing));
  const std::string empty = std::string(kWork) + "\\npl.reg";
  WriteFileBytes(empty, "");
  MergeLoaderRegFile(empty);
  EXPECT_EQ(ReadFileBytes(empty), "");
}

// The search goes on behind the inserted text. When "\" is replaced by "\\", starting again at the
// same place would find the new backslashes for ever. The text to look for must not be empty.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Gives a zero time when the file cannot be queried, which differs from the time the tests set.
FILETIME LastWriteTime(const std::string& path) {
  FILETIME time = {};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) time = data.ftLastWriteTime;
  return time;
}

// Leaves the creation and access times as they are. The file is opened without sharing, so the
// handle has to be closed before the merge needs the file. ASSERT_NE returns from the function on
// failure, which requires it to return void.
void SetLastWriteTime(const std::string& path, const FILETIME& time) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
  CloseHandle(file);
}

// Every form of registry file through the rewrite and the real regedit: the file
// keeps its encoding and line ends and changes only in its loader paths, the
// values read back from the registry point at HomeDir\bin, and a file that needs
// no change (a second merge, a file without the loader) is not written at all.
TEST_F(PrerequisiteInstallersTest, LoaderRegFileOfEveryFormIsRewrittenAndMerged) {
  const std::string bin = GetHomeDir("\\bin");
  ASSERT_FALSE(bin.empty());
  // The folder as it must stand inside quoted values, where each backslash is doubled.
  const std::string escaped = ReplaceAll(bin, "\\", "\\\\");
  struct Value {
    std::string key;  // below HKEY_CLASSES_ROOT
    std::string name;  // empty: the default value
    std::string data;  // empty: the key is absent
  };
  struct Case {
    const char* file;
    bool utf16;
    std::vector<std::pair<std::string, std::string>> edits;  // in the file's text
    std::vector<Value> values;
    bool unknownForm;
  };
  // The text before "@=" ties the edit to the start of a line. Given as "\r\n" it also demands
  // that the file has such line ends, as the edit would otherwise not be found.
  const auto quotedEdits = [&](const std::string& indent) {
    return std::vector<std::pair<std::string, std::string>>{
        {indent + "@=\"C:\\\\Old\\\\qeldownload.exe", indent + "@=\"" + escaped + "\\\\qeldownload.exe"},
        {"= \"\\\"C:\\\\Old Path\\\\qeldownload.exe", "= \"\\\"" + escaped + "\\\\qeldownload.exe"}};
  };
  // What the registry must return, now with single backslashes and plain quotes. "Plain" names
  // another program and "Upper" spells the loader in capitals, so both keep their data.
  const auto quotedValues = [&](const std::string& name) {
    const std::string key = "QelForm" + name + "\\shell\\";
    return std::vector<Value>{
        {key + "open\\command", "", bin + "\\qeldownload.exe -I \"%1\""},
        {key + "admin\\command", "Loader", "\"" + bin + "\\qeldownload.exe\" -A \"%1\""},
        {key + "admin\\command", "Plain", "notepad.exe %1"},
        {key + "admin\\command", "Upper", "C:\\Old\\QELDOWNLOAD.EXE -E %1"}};
  };
  const std::vector<Case> cases = {
      {"regedit.reg", false,
       {{"command = C:\\Old Path\\qeldownload.exe", "command = " + bin + "\\qeldownload.exe"}},
       {{"QelFormRegedit\\shell\\open\\command", "", bin + "\\qeldownload.exe -I %1"},
        {"QelFormRegedit\\shell\\edit\\command", "", "QELDOWNLOAD.EXE -E %1"},
        {"QelFormRegedit", "", "Qel price list"}},
       false},
      {"regedit4.reg", false, quotedEdits("\n"), quotedValues("Regedit4"), false},
      {"version5.reg", true, quotedEdits("\r\n"), quotedValues("Version5"), false},
      {"version5_8bit.reg", false, quotedEdits("\r\n"), quotedValues("Version5Ansi"), false},
      {"utf8_bom.reg", false, {}, {{"QelFormUtf8Bom", "", ""}}, true},
      {"no_loader.reg", false, {}, {{"QelFormNoLoader\\shell\\open\\command", "", "notepad.exe \"%1\""}},
       false},
  };
  const FILETIME old = {0x5E0A4000, 0x01C08D9B};  // early 2001
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string reg = std::string(kWork) + "\\" + c.file;
    ASSERT_TRUE(CopyFileA((FixtureDir() + "\\regforms\\" + c.file).c_str(), reg.c_str(), FALSE));
    // The old time serves as a tripwire: any write to the file would replace it with the present.
    SetLastWriteTime(reg, old);
    // The expected bytes are made from the file itself before the merge, so everything outside the
    // edits has to survive as it is.
    std::string expected = ReadFileBytes(reg);
    for (const auto& edit : c.edits) {
      const std::string from = c.utf16 ? Utf16Bytes(edit.first) : edit.first;
      // Without this, an edit that matches nothing would leave the expectation unchanged, and the
      // case would no longer test a rewrite.
      ASSERT_NE(expected.find(from), std::string::npos) << edit.first;
      expected = ReplaceAll(expected, from, c.utf16 ? Utf16Bytes(edit.second) : edit.second);
    }
    // Entries of the previous file would otherwise be counted for this one.
    DeleteFileA((std::string(kTrace) + "\\qel_inst.trc").c_str());

    MergeLoaderRegFile(reg);
    EXPECT_EQ(ReadFileBytes(reg), expected);
    const FILETIME written = LastWriteTime(reg);
    // The time has moved exactly if the case lists edits. utf8_bom.reg and no_loader.reg list
    // none, so they must still carry the old time.
    EXPECT_EQ(CompareFileTime(&written, &old) != 0, !c.edits.empty());
    for (const Value& v : c.values) {
      // For the file in an unknown form the key must be absent: it is left unwritten, and its
      // merge brings nothing into the registry.
      if (v.data.empty()) {
        EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, v.key)) << v.key;
      } else if (v.name.empty()) {
        EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, v.key), v.data) << v.key;
      } else {
        EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, v.key, v.name), v.data) << v.key << " " << v.name;
      }
    }
    std::vector<std::string> trace;
    if (c.unknownForm) trace.push_back("Registry file not rewritten, unknown form: " + reg);
    EXPECT_EQ(TraceEntries(), trace);

    // Merged again: nothing to change, so the file is not written.
    SetLastWriteTime(reg, old);
    MergeLoaderRegFile(reg);
    EXPECT_EQ(ReadFileBytes(reg), expected);
    const FILETIME again = LastWriteTime(reg);
    EXPECT_EQ(CompareFileTime(&again, &old), 0);
  }
}

TEST_F(PrerequisiteInstallersTest, LoaderRegFileThatCannotBeReplacedIsMergedAsShipped) {
  const std::string reg = std::string(kWork) + "\\regedit4.reg";
  ASSERT_TRUE(CopyFileA((FixtureDir() + "\\regforms\\regedit4.reg").c_str(), reg.c_str(), FALSE));
  // Kept to show that a failed rewrite leaves the shipped bytes whole and not half replaced.
  const std::string shipped = ReadFileBytes(reg);
  // Open elsewhere without leave to delete it: it can be read, not replaced.
  HANDLE held = CreateFileA(reg.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The failure list belongs to the process; it is emptied here so that the exact comparison below
  // sees this merge alone.
  ResetRunFailures();
  MergeLoaderRegFile(reg);
  // Closed before the checks, and also so that the work folder can be removed afterwards.
  CloseHandle(held);
  EXPECT_EQ(ReadFileBytes(reg), shipped);
  EXPECT_EQ(ListFolder(kWork), std::vector<std::string>{"regedit4.reg"});  // no temporary left
  EXPECT_EQ(TraceEntries(),
            std::vector<std::string>{"Registry file not rewritten, could not write: " + reg});
  EXPECT_EQ(RunFailures(), std::vector<std::string>{"could not rewrite " + reg});
  // The merge still takes place, with the path the file was shipped with: a failed rewrite is
  // recorded but does not cost the other values of the file.
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, "QelFormRegedit4\\shell\\open\\command"),
            "C:\\Old\\qeldownload.exe -I \"%1\"");
  ResetRunFailures();
}

// The plain merge makes no rewrite at all. The Client value below names the loader under another
// folder and has to keep that path.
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

TEST_F(PrerequisiteInstallersTest, CopiedServerIsRegisteredOnItsPathWithBlanksOrSaidToFail) {
  const std::string dll = InWork("kvrprcimpexp.dll");
  // regsvr32 starts but cannot register it.
  const std::string notAServer = std::string(kWork) + "\\not a server.dll";
  WriteFileBytes(notAServer, "no COM server\r\n");
  StdoutCapture out;
  RegisterCopiedServer(dll);
  RegisterCopiedServer(notAServer);
  // A missing file is passed over without a word: three calls give two lines on the console, and
  // neither the trace nor the failure list mentions it.
  RegisterCopiedServer(std::string(kWork) + "\\missing.dll");
  EXPECT_EQ(out.Stop(), "Registered " + dll + "\nFailed to register " + notAServer + "\n");
  // The registered path is the long one as handed over, blanks included, so it reached regsvr32 as
  // a single argument.
  EXPECT_EQ(ServerPath(fx::kPrcImpExpClsid), dll);
  // Success is told on the console alone; a failure goes to the console, the trace and the failure
  // list.
  EXPECT_EQ(TraceEntries(), std::vector<std::string>{"Failed to register " + notAServer});
  EXPECT_EQ(RunFailures(), std::vector<std::string>{"could not register " + notAServer});
}

// The message has to follow the outcome of the registration and not the mere presence of the file.
// An empty tqconfig.dll is skipped, so it yields neither a message nor a failure.
TEST_F(PrerequisiteInstallersTest, TqconfigIsSaidRegisteredOnlyWhenItWasAndItsPlaceholderIsLeft) {
  const struct {
    const char* name;
    std::string content;
    const char* out;
    bool failed;
  } cases[] = {
      {"a server", ReadFileBytes(fx::Path("tqconfig.dll")), "Registered tqconfig.dll\n", false},
      {"not a server", "no COM server\r\n", "Failed to register tqconfig.dll\n", true},
      // The pre-flight check's placeholder: not given to regsvr32 at all.
      {"empty", "", "", false},
  };
  const std::string tqconfig = bin_ + "\\tqconfig.dll";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemovePath(std::string(kTrace) + "\\qel_inst.trc");
    // Done for each row, since the failure of the second would otherwise still be listed for the
    // third.
    ResetRunFailures();
    WriteFileBytes(tqconfig, c.content);
    StdoutCapture out;
    FinishInstallFiles();
    EXPECT_EQ(out.Stop(), c.out);
    EXPECT_EQ(TraceEntries(), c.failed ? std::vector<std::string>{"Failed to register tqconfig.dll"}
                                       : std::vector<std::string>{});
    // The failure list gives the full path in its short form, while the console and the trace give
    // the bare file name.
    EXPECT_EQ(RunFailures(), c.failed ? std::vector<std::string>{"could not register " +
                                                                 GetHomeDir("\\bin\\tqconfig.dll")}
                                      : std::vector<std::string>{});
  }
}

// The values read at the end are written by the packages themselves, so they prove an installation
// that the START and END lines alone would not.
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
  // Nothing was put into the work folder, so both packages are missing. Each gives one message in
  // place of its START and END lines.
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
  // A quiet run asks the installer for no window either.
  for (const char* progress : {"/passive", "/q"}) {
    SCOPED_TRACE(progress);
    // A log left by the first round would hide an installer that was not started in the second.
    DeleteFileA(log.c_str());
    DeleteFileA((std::string(kTrace) + "\\qel_inst.trc").c_str());
    RunOptions options;
    // The quiet option decides the first switch: "/q" when it is set and "/passive" when it is
    // not. "/norestart" is passed in both cases.
    options.quiet = std::string(progress) == "/q";
    SetRunOptions(options);
    StdoutCapture out;
    RunVcRuntimeInstall(installer);
    // The options apply to the whole process, so the defaults are restored right after the call
    // and before a check could fail.
    SetRunOptions(RunOptions());
    EXPECT_EQ(out.Stop(), "START: VC10 Runtime installation...\nEND: VC10 Runtime installation.\n");
    // The path contains a blank and arrives in quotes; unquoted, the command line would break
    // apart at "C:\with". The two lines after it are the switches as the program received them.
    EXPECT_EQ(ReadFileBytes(log), "\"" + installer + "\" " + progress + " /norestart\r\n" + progress +
                                      "\r\n/norestart\r\n");
    EXPECT_EQ(TraceEntries(), (std::vector<std::string>{"START: VC10 Runtime installation...",
                                                        "END: VC10 Runtime installation."}));
  }
}

TEST_F(PrerequisiteInstallersTest, RuntimeInstallerThatCannotBeStartedIsNamedAndCounted) {
  // A file that is no program: the walk found it, but it does not start.
  const std::string installer = std::string(kWork) + "\\vcredist_x86.exe";
  WriteFileBytes(installer, "not a program");
  ResetRunFailures();
  StdoutCapture out;
  RunVcRuntimeInstall(installer);
  // The console shows an ordinary START and END pair. That the program did not start can be
  // learned from the trace and the failure list, which both name the full command line.
  EXPECT_EQ(out.Stop(), "START: VC10 Runtime installation...\nEND: VC10 Runtime installation.\n");
  const std::string line = "\"" + installer + "\" /passive /norestart";
  EXPECT_EQ(TraceEntries(), (std::vector<std::string>{"START: VC10 Runtime installation...",
                                                      "Could not start " + line,
                                                      "END: VC10 Runtime installation."}));
  EXPECT_EQ(RunFailures(), std::vector<std::string>{"could not start " + line});
  ResetRunFailures();
}

// Calls the closing block twice on the same bin folder. The registration of tqconfig and the merge
// of actsafe.reg are repeated each time, the handler is installed the first time alone, because
// COM knows it afterwards.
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
    // The order is part of the expectation: tqconfig is registered first, then its safety entries
    // are merged, and the handler comes last.
    EXPECT_EQ(out.Stop(), "Registered tqconfig.dll\nMade tqconfig.dll 'safe'\n" + start + "\n" +
                              end + "\n");
  }
  EXPECT_EQ(ServerPath(fx::kTqconfigClsid), homeBin + "\\tqconfig.dll");
  EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, fx::kActsafeCategoryKey));
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, std::string(fx::kSoapHandlerProgId) + "\\CLSID"),
            fx::kSoapHandlerClsid);
  // Of the four console lines only the START and END of the handler are traced.
  EXPECT_EQ(TraceEntries(), (std::vector<std::string>{start, end}));

  // Again with the handler known to COM: tqconfig and actsafe once more, the
  // handler not.
  RegDeleteKeyTree(HKEY_CLASSES_ROOT, std::string("CLSID\\") + fx::kTqconfigClsid);
  {
    // The class of tqconfig was deleted just before, so finding it again below proves a new
    // registration and not a leftover.
    StdoutCapture out;
    FinishInstallFiles();
    EXPECT_EQ(out.Stop(), "Registered tqconfig.dll\nMade tqconfig.dll 'safe'\n");
  }
  EXPECT_EQ(ServerPath(fx::kTqconfigClsid), homeBin + "\\tqconfig.dll");
  EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, fx::kActsafeCategoryKey));
  // The trace was not cleared in between, so two entries mean that the second call added none.
  EXPECT_EQ(TraceEntries().size(), 2u);
}

// With an empty bin folder the block has nothing to do: a missing file counts neither as an error
// nor as worth a message.
TEST_F(PrerequisiteInstallersTest, ClosingBlockSkipsWhatIsNotInBin) {
  StdoutCapture out;
  FinishInstallFiles();
  EXPECT_EQ(out.Stop(), "");
  EXPECT_TRUE(TraceEntries().empty());
  EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, std::string("CLSID\\") + fx::kTqconfigClsid));
}

}  // namespace
