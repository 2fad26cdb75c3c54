// Real runs of qel_inst.exe with the switches of deployment tools: wrong
// arguments and /? end the program before it writes anything; /result writes
// the outcome of the run in an INI file and /log a copy of its trace, also at
// paths with blanks, and a folder that is not there is only noted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/command_line.h"
#include "tests/support/held_file.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

const char kLogs[] = "C:\\Deploy Logs";

class SwitchScenario : public ::testing::Test {
 protected:
  void SetUp() override { CleanUp(); }
  void TearDown() override { CleanUp(); }
  static void CleanUp() {
    sc::Reset();
    RemovePath(kLogs);
  }
  static sc::RunResult RunWith(const std::string& switches) {
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")) + " " + switches, "");
  }
  static void AddArchives() {
    for (const std::string& name : sc::PackageArchiveNames()) sc::AddPackageFile(std::string("archive\\") + name);
  }
  static std::string LogPath(const std::string& name) { return std::string(kLogs) + "\\" + name; }
};

// An INI value as an inventory tool reads it.
std::string IniValue(const std::string& path, const std::string& section, const std::string& key) {
  char value[4096] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", value, sizeof(value), path.c_str());
  return value;
}

std::vector<std::string> IniKeys(const std::string& path, const std::string& section) {
  char keys[16384] = {};
  DWORD length = GetPrivateProfileStringA(section.c_str(), nullptr, "", keys, sizeof(keys), path.c_str());
  std::vector<std::string> out;
  for (const char* key = keys; key < keys + length && *key; key += strlen(key) + 1) out.push_back(key);
  return out;
}

TEST_F(SwitchScenario, WrongArgumentOrHelpEndsTheProgramBeforeItWritesAnything) {
  const struct {
    const char* arguments;
    DWORD exitCode;
    const char* error;  // the beginning of the standard error stream; null for /?
  } cases[] = {
      {"/x", 1, "qel_inst: \"/x\": unknown switch\r\n"},  // once ignored, now refused
      {"/quite", 1, "qel_inst: \"/quite\": unknown switch\r\n"},  // never an interactive run
      {"/q /pricingmodel:3", 1, "qel_inst: \"/pricingmodel:3\": the pricing model is 1 or 2\r\n"},
      // ALL, which the indirect sales channel that every run records cannot
      // choose: refused before the run, with or without a window.
      {"/q /pricingmodel:0", 1, "qel_inst: \"/pricingmodel:0\": the pricing model is 1 or 2\r\n"},
      {"/pricingmodel:0", 1, "qel_inst: \"/pricingmodel:0\": the pricing model is 1 or 2\r\n"},
      {"/q /log", 1, "qel_inst: \"/log\": a path is needed\r\n"},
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
  EXPECT_EQ(IniValue(result, "Result", "StopReason"), "<none>");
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
  ASSERT_EQ(run.exitCode, 2u) << run.out;
  EXPECT_EQ(IniValue(result, "Result", "Outcome"), "completed with failures");
  EXPECT_EQ(IniValue(result, "Result", "ExitCode"), "2");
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
  ASSERT_EQ(run.exitCode, 1u);
  EXPECT_EQ(IniValue(result, "Result", "Outcome"), "stopped");
  EXPECT_EQ(IniValue(result, "Result", "ExitCode"), "1");
  EXPECT_EQ(IniValue(result, "Result", "StopReason"), kLockedShown);
  EXPECT_EQ(IniValue(result, "Messages", "Message1"), kLockedShown);
  EXPECT_TRUE(IniKeys(result, "Model_Svr\\I_Data").empty());
  EXPECT_EQ(ReadFileBytes(log), sc::TraceBytes());
}

TEST_F(SwitchScenario, AFolderThatIsNotThereIsNotedAndDoesNotFailTheRun) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  const std::string result = "C:\\No Such Folder\\qel result.ini";
  const std::string log = "C:\\No Such Folder\\qel inst.trc";
  sc::RunResult run = RunWith("/q /result:" + QuoteCommandArg(result) + " /log:" + QuoteCommandArg(log));
  EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
  const std::string resultNote = "Result file not written: " + result + ": the folder does not exist";
  const std::string logNote = "Trace not copied to " + log + ": the folder does not exist";
  EXPECT_TRUE(sc::TraceHas(resultNote));
  EXPECT_TRUE(sc::TraceHas(logNote));
  EXPECT_NE(run.err.find(resultNote + "\r\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(logNote + "\r\n"), std::string::npos) << run.err;
  EXPECT_FALSE(FolderExists("C:\\No Such Folder"));
  // The run itself completed: its end comes before the notes.
  std::vector<std::string> trace = sc::TraceEntries();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_EQ(trace[trace.size() - 3], "End Trace");
}

}  // namespace
