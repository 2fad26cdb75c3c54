// Real runs of qel_inst.exe with the switches of deployment tools: wrong
// arguments, /log and /result paths the run could not write, and /? end the
// program before the run (a refusal writes only its result file); /result says
// "running" from the start and the outcome of the run at its end, /log gets the
// trace as it goes, also at paths with blanks; a second run leaves the running
// run's files alone; quiet runs end with Windows Installer's codes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/run_lock.h"
#include "framework/command_line.h"
#include "tests/support/held_file.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/snapshots.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

// The blank in this name means every path below the folder needs quoting on the command line.
const char kLogs[] = "C:\\Deploy Logs";

// The fixture only cleans up. Each test lays out its own installation and package, and makes kLogs
// itself when its run needs the folder.
class SwitchScenario : public ::testing::Test {
 protected:
  void SetUp() override { CleanUp(); }
  void TearDown() override { CleanUp(); }
  // Static and called inside tests too, because one test makes several runs: a result file or
  // trace left by one run must not satisfy the checks on the next.
  static void CleanUp() {
    sc::Reset();
    RemovePath(kLogs);
  }
  // Only the program path is quoted here; `switches` is appended as it stands, so a caller quotes
  // any path with blanks in it.
  static sc::RunResult RunWith(const std::string& switches) {
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")) + " " + switches, "");
  }
  static void AddArchives() {
    for (const std::string& name : sc::PackageArchiveNames()) sc::AddPackageFile(std::string("archive\\") + name);
  }
  static std::string LogPath(const std::string& name) { return std::string(kLogs) + "\\" + name; }
};

// "2027-01-02T03:15:49Z": UTC in ISO 8601 form, to the second.
bool IsUtcTime(const std::string& text) {
  const char form[] = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != sizeof(form) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (form[i] == 'd' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) return false;
  }
  return true;
}

TEST_F(SwitchScenario, WrongArgumentOrHelpEndsTheProgramBeforeItWritesAnything) {
  const struct {
    const char* arguments;
    DWORD exitCode;
    const char* error;  // the beginning of the standard error stream; null for /?
  } cases[] = {
      {"/x", 1, "qel_inst: \"/x\": unknown switch\r\n"},  // once ignored, now refused
      {"/quite", 1, "qel_inst: \"/quite\": unknown switch\r\n"},  // never an interactive run
      // Asked to be quiet: Windows Installer's code for a wrong command line.
      {"/q /pricingmodel:3", 1639, "qel_inst: \"/pricingmodel:3\": the pricing model is 1 or 2\r\n"},
      {"/pricingmodel:3 /q", 1639, "qel_inst: \"/pricingmodel:3\": the pricing model is 1 or 2\r\n"},
      // ALL, which the indirect sales channel that every run records cannot
      // choose: refused before the run, with or without a window.
      {"/q /pricingmodel:0", 1639, "qel_inst: \"/pricingmodel:0\": the pricing model is 1 or 2\r\n"},
      {"/pricingmodel:0", 1, "qel_inst: \"/pricingmodel:0\": the pricing model is 1 or 2\r\n"},
      {"/q /log", 1639, "qel_inst: \"/log\": a path is needed\r\n"},
      {"/?", 0, nullptr},
      {"/HELP", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    CleanUp();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    AddArchives();
    sc::RunResult run = RunWith(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.boxes.empty());
    const std::string& usage = c.error ? run.err : run.out;
    EXPECT_NE(usage.find("Usage: qel_inst.exe [/quiet]"), std::string::npos) << usage;
    EXPECT_TRUE((c.error ? run.out : run.err).empty());
    if (c.error) {
      EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
    }
    EXPECT_FALSE(FileExists(sc::PackagePath("qel_inst.trc")));
    EXPECT_EQ(sc::ProfileString("Options", "SalesChannel"), "<no key>");
    EXPECT_FALSE(FileExists(sc::HomePath("debug\\app_log.000")));
    for (const std::string& name : sc::PackageArchiveNames()) EXPECT_TRUE(FileExists(sc::PackagePath(name))) << name;
  }
}

// /result and /log at paths with blanks, for the three outcomes.
TEST_F(SwitchScenario, ResultAndLogWithBlanksTellWhatTheRunDid) {
  const std::string result = LogPath("qel result.ini");
  const std::string log = LogPath("qel inst.trc");
  const std::string switches =
      "/q /result:" + QuoteCommandArg(result) + " \"/log=" + log + "\"";

  // A completed run with deployment tags.
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  AddArchives();
  sc::AddPackageFile("deploy\\install_locked.zip", "install.zip");
  WriteFileBytes(sc::PackagePath("package.tag"), "I|QEL.MDB=5.2.0\r\nI|amqclchl.tab=5.2.1\r\n");
  MakeFolders(kLogs);
  WriteFileBytes(result, "[Result]\r\nOutcome=an older run's\r\n");
  sc::RunResult run = RunWith(switches);
  ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
  EXPECT_EQ(IniValue(result, "Result", "Outcome"), "completed");
  EXPECT_EQ(IniValue(result, "Result", "ExitCode"), "0");
  EXPECT_EQ(IniValue(result, "Result", "Failures"), "0");
  EXPECT_EQ(IniValue(result, "Result", "StopCode"), "<none>");
  EXPECT_EQ(IniValue(result, "Result", "StopReason"), "<none>");
  // Which run it was: the package folder, its start and its end.
  EXPECT_EQ(IniValue(result, "Result", "PackageDir"), sc::kPackageDir);
  const std::string started = IniValue(result, "Result", "Started");
  const std::string ended = IniValue(result, "Result", "Ended");
  EXPECT_TRUE(IsUtcTime(started)) << started;
  EXPECT_TRUE(IsUtcTime(ended)) << ended;
  EXPECT_LE(started, ended);
  const std::vector<std::string> tags = IniKeys(result, "Model_Svr\\I_Data");
  EXPECT_EQ(tags, (std::vector<std::string>{"amqclchl.tab", "QEL.MDB"}));
  for (const std::string& item : tags) {
    std::string inRegistry = RegGetString(HKEY_LOCAL_MACHINE, std::string(kModelSvr) + "I_Data", item);
    EXPECT_EQ(IniValue(result, "Model_Svr\\I_Data", item), inRegistry) << item;
    EXPECT_EQ(inRegistry.rfind(item == "QEL.MDB" ? "5.2.0-" : "5.2.1-", 0), 0u) << inRegistry;
  }
  EXPECT_EQ(ReadFileBytes(log), sc::TraceBytes());
  EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
  EXPECT_EQ(ListFolder(kLogs), (std::vector<std::string>{"qel inst.trc", "qel result.ini"}));

  // A run with failures: each one a line of its own.
  CleanUp();
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  AddArchives();
  DeleteFileA(sc::PackagePath("DUNZIP32.DLL").c_str());
  MakeFolders(kLogs);
  run = RunWith(switches);
  ASSERT_EQ(run.exitCode, 1603u) << run.out;
  EXPECT_EQ(IniValue(result, "Result", "Outcome"), "completed with failures");
  EXPECT_EQ(IniValue(result, "Result", "ExitCode"), "1603");
  EXPECT_EQ(IniValue(result, "Result", "StopCode"), "<none>");
  const int failures = std::stoi(IniValue(result, "Result", "Failures"));
  EXPECT_GE(failures, 2);
  std::vector<std::string> lines;
  for (int n = 1; n <= failures; ++n) lines.push_back(IniValue(result, "Result", "Failure" + std::to_string(n)));
  EXPECT_EQ(IniValue(result, "Result", "Failure" + std::to_string(failures + 1)), "<none>");
  // Without the unzip library every archive fails, in the order of the package.
  std::vector<std::string> unzips;
  for (const std::string& name : sc::PackageArchiveNames()) {
    unzips.push_back("could not unzip " + sc::PackagePath(name));
  }
  EXPECT_EQ(lines, unzips);
  EXPECT_EQ(ReadFileBytes(log), sc::TraceBytes());

  // A stopped run: the reason is the box's text; its box is a message too.
  CleanUp();
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  ScopedHandle held = HoldFile(sc::HomePath("bin\\Tqconfig.dll"), GENERIC_READ | GENERIC_WRITE);
  ASSERT_TRUE(held.valid());
  MakeFolders(kLogs);
  run = RunWith(switches);
  held.reset();
  ASSERT_EQ(run.exitCode, 1618u);
  EXPECT_EQ(IniValue(result, "Result", "Outcome"), "stopped");
  EXPECT_EQ(IniValue(result, "Result", "ExitCode"), "1618");
  EXPECT_EQ(IniValue(result, "Result", "StopCode"), "in-use");
  EXPECT_EQ(IniValue(result, "Result", "StopReason"), kLockedShown);
  EXPECT_EQ(IniValue(result, "Messages", "Message1"), kLockedShown);
  EXPECT_TRUE(IniKeys(result, "Model_Svr\\I_Data").empty());
  EXPECT_EQ(ReadFileBytes(log), sc::TraceBytes());
}

// /log and /result where the run could not write them: refused as a wrong
// argument before the run, nothing written but, where /result names a file
// that can be written, the result of the refusal (an earlier result file is
// otherwise kept as it was).
TEST_F(SwitchScenario, LogOrResultThatCannotBeWrittenIsRefusedBeforeTheRun) {
  const std::string earlier = "[Result]\r\nOutcome=completed\r\nExitCode=0\r\n";
  const struct {
    const char* label;
    const wchar_t* switches;
    const char* error;  // standard error's first line after "qel_inst: "
    bool resultWritten;  // the refusal in "qel result.ini", which /result names
  } cases[] = {
      {"log in a folder that is not there",
       L"/q /log:\"C:\\No Such Folder\\qel inst.trc\" \"/result:C:\\Deploy Logs\\qel result.ini\"",
       "\"/log:C:\\No Such Folder\\qel inst.trc\": the folder does not exist", true},
      {"result in a folder that is not there", L"/q /result:\"C:\\No Such Folder\\qel result.ini\"",
       "\"/result:C:\\No Such Folder\\qel result.ini\": the folder does not exist", false},
      {"result that names a folder", L"/q \"/result:C:\\Deploy Logs\\a folder\"",
       "\"/result:C:\\Deploy Logs\\a folder\": it is a folder", false},
      {"result over a read-only file", L"/q \"/result:C:\\Deploy Logs\\read-only.ini\"",
       "\"/result:C:\\Deploy Logs\\read-only.ini\": the file there is read-only", false},
      {"log with a Cyrillic name",
       L"/q \"/log:C:\\Deploy Logs\\\x0436\x0443\x0440\x043d\x0430\x043b.trc\" "
       L"\"/result:C:\\Deploy Logs\\qel result.ini\"",
       "\"/log:C:\\Deploy Logs\\??????.trc\": the ANSI code page (1252) of this program cannot hold "
       "its characters",
       true},
      {"result in a folder with a Chinese name", L"/q \"/result:C:\\\x7ed3\x679c\\qel result.ini\"",
       "\"/result:C:\\??\\qel result.ini\": the ANSI code page (1252) of this program cannot hold its "
       "characters",
       false},
      {"log and result the same file",
       L"/q \"/log:C:\\Deploy Logs\\qel result.ini\" \"/result:C:\\Deploy Logs\\QEL RESULT.INI\"",
       "\"/result:C:\\Deploy Logs\\QEL RESULT.INI\": /log names the same file", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CleanUp();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    AddArchives();
    MakeFolders(LogPath("a folder"));
    WriteFileBytes(LogPath("qel result.ini"), earlier);
    WriteFileBytes(LogPath("read-only.ini"), earlier);
    SetFileAttributesA(LogPath("read-only.ini").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string path = sc::PackagePath("qel_inst.exe");  // ASCII
    const std::wstring program(path.begin(), path.end());
    sc::RunResult run = sc::RunWideCommandLine(L"\"" + program + L"\" " + c.switches, "");
    EXPECT_EQ(run.exitCode, 1639u);
    EXPECT_EQ(run.err.rfind(std::string("qel_inst: ") + c.error + "\r\n", 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_FALSE(FileExists(sc::PackagePath("qel_inst.trc")));
    EXPECT_FALSE(FileExists(sc::HomePath("debug\\app_log.000")));
    EXPECT_EQ(sc::ProfileString("Options", "SalesChannel"), "<no key>");
    for (const std::string& name : sc::PackageArchiveNames()) EXPECT_TRUE(FileExists(sc::PackagePath(name))) << name;
    EXPECT_EQ(ListFolder(kLogs), (std::vector<std::string>{"a folder", "qel result.ini", "read-only.ini"}));
    EXPECT_TRUE(ListFolder(LogPath("a folder")).empty());
    if (c.resultWritten) {
      const std::string result = LogPath("qel result.ini");
      EXPECT_EQ(IniValue(result, "Result", "Outcome"), "stopped");
      EXPECT_EQ(IniValue(result, "Result", "ExitCode"), "1639");
      EXPECT_EQ(IniValue(result, "Result", "StopCode"), "bad-switch");
      EXPECT_EQ(IniValue(result, "Result", "StopReason"), c.error);
    } else {
      EXPECT_EQ(ReadFileBytes(LogPath("qel result.ini")), earlier);
    }
    EXPECT_EQ(ReadFileBytes(LogPath("read-only.ini")), earlier);
    EXPECT_FALSE(FolderExists("C:\\No Such Folder"));
    SetFileAttributesA(LogPath("read-only.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A run stopped because another one holds the run lock never touches that
// run's trace copy, and leaves a result file that says "running" as it is;
// an older run's finished result it replaces with its own.
TEST_F(SwitchScenario, SecondRunLeavesTheRunningRunsResultAndLogAlone) {
  const std::string result = LogPath("qel result.ini");
  const std::string log = LogPath("qel inst.trc");
  const std::string running = "[Result]\r\nOutcome=running\r\nPackageDir=C:\\Upgrade Kit\r\n";
  const std::string finished = "[Result]\r\nOutcome=completed\r\nExitCode=0\r\n";
  for (const std::string& before : {running, finished}) {
    SCOPED_TRACE(before);
    CleanUp();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    MakeFolders(kLogs);
    WriteFileBytes(result, before);
    WriteFileBytes(log, "the first run's trace\r\n");
    // This test process stands for the first run: it holds the run's mutex.
    ScopedHandle first(CreateMutexA(nullptr, TRUE, kRunLockName));
    ASSERT_TRUE(first.valid());
    sc::RunResult run = RunWith("/q /result:" + QuoteCommandArg(result) + " /log:" + QuoteCommandArg(log));
    first.reset();
    EXPECT_EQ(run.exitCode, 1618u);
    EXPECT_NE(run.err.find(kAnotherRunText), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(log), "the first run's trace\r\n");
    if (before == running) {
      EXPECT_EQ(ReadFileBytes(result), running);
      EXPECT_NE(run.err.find("Result file not written: " + result +
                             ": it says a run is running (another one, or one ended half-way)\r\n"),
                std::string::npos)
          << run.err;
    } else {
      EXPECT_EQ(IniValue(result, "Result", "Outcome"), "stopped");
      EXPECT_EQ(IniValue(result, "Result", "StopCode"), "another-run");
      EXPECT_EQ(IniValue(result, "Result", "StopReason"), kAnotherRunText);
      EXPECT_EQ(IniValue(result, "Result", "PackageDir"), sc::kPackageDir);
    }
    EXPECT_EQ(ListFolder(kLogs), (std::vector<std::string>{"qel inst.trc", "qel result.ini"}));
  }
}

// A home folder of 234 characters in 8.3 names, so that its short form is as
// long: laid out with bin\Tqconfig.dll and recorded as home_path.
std::string LayOutDeepHome() {
  std::string deep = "C:\\Qel Apps";
  while (deep.size() + 9 <= 234) deep += "\\HOMEHOME";
  deep += "\\" + std::string(234 - deep.size() - 1, 'H');
  for (const char* sub : {"\\bin", "\\debug", "\\install"}) MakeFolders(deep + sub);
  WriteFileBytes(deep + "\\bin\\Tqconfig.dll", "");
  RegSetString(HKEY_LOCAL_MACHINE, sc::kAppKey, "home_path", deep);
  return deep;
}

// Quiet runs as deployment tools start them, a row per situation: the exit code
// is Windows Installer's, the result file gives the outcome and names the stop
// by its word, and a run that stops has changed nothing.
TEST_F(SwitchScenario, QuietRunsEndWithWindowsInstallerCodes) {
  const std::string result = LogPath("qel result.ini");
  const std::string noFolder = "C:\\No Such Folder\\qel result.ini";
  // A package folder whose name the ANSI code page (1252) cannot hold.
  const std::wstring cyrillic = L"C:\\\x041f\x0430\x043a\x0435\x0442 "
                                L"\x043e\x0431\x043d\x043e\x0432\x043b\x0435\x043d\x0438\x044f";
  const std::string mdb = sc::HomePath("bin\\QEL.MDB");
  std::string deepHome;
  struct Row {
    const char* label;
    std::function<void()> layOut;  // after the installation and the package
    std::string held;              // held open by another program during the run
    bool anotherRun;               // another run holds the run lock
    std::string switches;          // after /q
    std::string resultPath;        // the /result given
    const wchar_t* packageDir;     // the package moved there for the run; null: kPackageDir
    DWORD exitCode;
    const char* outcome;   // "<none>": no result file
    const char* stopCode;  // "<none>": not stopped
    std::vector<std::string> reasonHas;  // in StopReason
  } rows[] = {
      {"success", [] {}, "", false, "", result, nullptr, 0, "completed", "<none>", {}},
      // Rows for the programs' answers (the VC runtime installer answering 1603,
      // 3010 and 1638, an MSI that Windows Installer cannot install) belong here
      // once the run reads those answers: 1603 "completed with failures", 3010
      // "completed" with RestartNeeded=1, 0 "completed".
      {"another upgrade running", [] {}, "", true, "", result, nullptr, 1618, "stopped", "another-run",
       {kAnotherRunText}},
      {"the configuration library held", [] {}, sc::HomePath("bin\\Tqconfig.dll"), false, "", result,
       nullptr, 1618, "stopped", "in-use", {kLockedShown}},
      {"no main installation",
       [] {
         RemovePath(sc::kHomeLong);
         RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator");
       },
       "", false, "", result, nullptr, 1603, "stopped", "not-installed", {kNotInstalled}},
      {"a runtime library missing", [] { sc::RemoveRuntimeLibrary("mfc42.dll"); }, "", false, "",
       result, nullptr, 1603, "stopped", "runtime-missing", {kRuntimeFailed}},
      {"a wrong switch", [] {}, "", false, "/pricingmodel:3", result, nullptr, 1639, "stopped",
       "bad-switch", {"\"/pricingmodel:3\": the pricing model is 1 or 2"}},
      {"an unwritable /result", [] {}, "", false, "", noFolder, nullptr, 1639, "<none>", "<none>", {}},
      {"a Cyrillic package folder", [] {}, "", false, "", result, cyrillic.c_str(), 1603, "stopped",
       "path-not-representable",
       {"The package folder's name cannot be used by this program: C:\\????? ??????????. The "
        "ANSI code page (1252) of this program cannot hold the characters shown as \"?\"."}},
      {"a home folder too long", [&deepHome] { deepHome = LayOutDeepHome(); }, "", false, "", result,
       nullptr, 1603, "stopped", "path-too-long", {"The home folder's path is too long by "}},
      {"a file in use", [&mdb] { WriteFileBytes(mdb, "of an earlier installation"); }, mdb, false, "",
       result, nullptr, 1618, "stopped", "in-use",
       {"The file " + mdb + " is in use by another program."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CleanUp();
    deepHome.clear();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    AddArchives();
    sc::AddPackageFile("deploy\\install_locked.zip", "install.zip");
    WriteFileBytes(sc::PackagePath("package.tag"), "I|QEL.MDB=5.2.0\r\nI|amqclchl.tab=5.2.1\r\n");
    MakeFolders(kLogs);
    row.layOut();
    const std::string home = deepHome.empty() ? sc::kHomeLong : deepHome;
    const StoppedRunPlaces before(home, sc::PackageFolder());
    ScopedHandle held;
    if (!row.held.empty()) {
      held = HoldFile(row.held, GENERIC_READ | GENERIC_WRITE);
      ASSERT_TRUE(held.valid()) << row.held;
    }
    // This test process stands for the first run.
    ScopedHandle first(row.anotherRun ? CreateMutexA(nullptr, TRUE, kRunLockName) : nullptr);

    const std::string path = sc::PackagePath("qel_inst.exe");  // ASCII
    std::wstring program(path.begin(), path.end());
    if (row.packageDir != nullptr) {
      ASSERT_TRUE(MoveFileW(L"C:\\Upgrade Kit", row.packageDir));
      program = std::wstring(row.packageDir) + L"\\qel_inst.exe";
    }
    const std::string switches = " /q " + row.switches + " /result:" + QuoteCommandArg(row.resultPath);
    sc::RunResult run = sc::RunWideProgram(
        program, L"\"" + program + L"\"" + std::wstring(switches.begin(), switches.end()), "");
    if (row.packageDir != nullptr) {
      ASSERT_TRUE(MoveFileW(row.packageDir, L"C:\\Upgrade Kit"));
    }
    held.reset();
    first.reset();

    EXPECT_EQ(run.exitCode, row.exitCode) << run.out << run.err;
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(IniValue(row.resultPath, "Result", "Outcome"), row.outcome);
    EXPECT_EQ(IniValue(row.resultPath, "Result", "StopCode"), row.stopCode);
    if (std::string(row.outcome) != "<none>") {
      EXPECT_EQ(IniValue(row.resultPath, "Result", "ExitCode"), std::to_string(row.exitCode));
    }
    const std::string reason = IniValue(row.resultPath, "Result", "StopReason");
    for (const std::string& part : row.reasonHas) {
      EXPECT_NE(reason.find(part), std::string::npos) << reason;
    }
    if (row.exitCode == 0) {
      EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
      continue;
    }
    EXPECT_TRUE(Unchanged(before, StoppedRunPlaces(home, sc::PackageFolder())));
  }
  RemovePath("C:\\Qel Apps");
}

}  // namespace
