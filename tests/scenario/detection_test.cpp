// Real quiet runs of qel_inst.exe with /result, and the README's detection
// script (its JScript block, run by cscript) against the registry and the
// result file they leave: a help archive recorded although nothing of it was
// deployed is named under RecordedNotDeployed and never read as an upgrade;
// a clean run of a package that names itself is, and the next package's rule
// is not fooled by it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/package_contract.h"
#include "deploy/bookkeeping.h"
#include "framework/command_line.h"
#include "tests/support/detection_script.h"
#include "tests/support/run_output.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

const char kLogs[] = "C:\\Deploy Logs";
const char kResult[] = "C:\\Deploy Logs\\qel_result.ini";
const char kTags[] = "I|cfgapp.zip=5.2.0\r\nI|help.zip=5.2.2\r\nI|KVRHELP.ZIP=5.2.4\r\n";

class DetectionScenario : public ::testing::Test {
 protected:
  void SetUp() override { CleanUp(); }
  void TearDown() override { CleanUp(); }
  static void CleanUp() {
    sc::Reset();
    RemovePath(kLogs);
  }
  // A main installation and a package of the component fixtures' `install`
  // archive as install.zip, with kTags.
  static void LayOut(const std::string& install) {
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    sc::AddPackageFile("components\\" + install, "install.zip");
    WriteFileBytes(sc::PackagePath("package.tag"), kTags);
    MakeFolders(kLogs);
  }
  static sc::RunResult RunQuiet() {
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")) +
                                  " /quiet /result:" + QuoteCommandArg(kResult),
                              "");
  }
  static detection::Rule RuleFor(const std::string& item, const std::string& tag,
                                 bool withFile = true) {
    detection::Rule rule;
    rule.item = item;
    rule.tag = tag;
    rule.withFile = withFile;
    rule.resultPath = kResult;
    return rule;
  }
  static std::vector<std::string> Failures() {
    std::vector<std::string> lines;
    for (int n = 1;; ++n) {
      const std::string line = IniValue(kResult, "Result", "Failure" + std::to_string(n));
      if (line == "<none>") return lines;
      lines.push_back(line);
    }
  }
};

// The script must say something when it is asked why, and nothing otherwise
// (what Configuration Manager reads as "not detected").
void ExpectNotUpgraded(const detection::Rule& rule, const std::string& why) {
  const detection::Verdict quiet = detection::Run(rule);
  EXPECT_EQ(quiet.exitCode, 0u);
  EXPECT_EQ(quiet.out, "");
  const detection::Verdict asked = detection::Run(rule, true);
  EXPECT_EQ(asked.exitCode, 0u);
  EXPECT_EQ(asked.out, "not upgraded: " + why + "\r\n");
}

void ExpectUpgraded(const detection::Rule& rule) {
  const detection::Verdict verdict = detection::Run(rule);
  EXPECT_EQ(verdict.exitCode, 0u);
  EXPECT_EQ(verdict.out, "upgraded\r\n");
}

TEST_F(DetectionScenario, HelpArchiveRecordedWithNothingDeployedIsNamedAndNeverReadAsAnUpgrade) {
  ASSERT_FALSE(detection::ScriptFor(RuleFor("help.zip", "5.2.2")).empty())
      << "no detection script in the README";
  const struct {
    const char* label;
    const char* install;  // the fixture that stands as install.zip
    bool oldHelp;         // an earlier installation's cfgapp.hlp in bin
    DWORD exitCode;
    const char* why;      // what the detection script says
  } cases[] = {
      // The old file's stamp gives the record the exact form of an upgrade.
      // The runs are quiet: a run with failures ends with 1603.
      {"a help.zip that does not unzip, over an old cfgapp.hlp", "install_help_broken.zip", true, 1603,
       "the result file says Outcome=completed with failures"},
      {"a help.zip that does not unzip, no cfgapp.hlp", "install_help_broken.zip", false, 1603,
       "help.zip is recorded as 5.2.2-"},
      // Not carried, so no failure: only the result file tells.
      {"no help.zip in the package, but its tag line", "install_no_help.zip", true, 0,
       "help.zip was recorded, but nothing of it was deployed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CleanUp();
    LayOut(c.install);
    const std::string oldHelp = sc::HomePath("bin\\cfgapp.hlp");
    if (c.oldHelp) {
      ASSERT_TRUE(WriteFileBytes(oldHelp, "help of an earlier installation"));
    }
    const std::string stamp = c.oldHelp ? MakeFileStamp(oldHelp) : std::string();
    const sc::RunResult run = RunQuiet();
    ASSERT_EQ(run.exitCode, c.exitCode) << run.out << run.err;

    // The record stays as the system has always written it.
    EXPECT_EQ(sc::DeployRecord("I_Data", "help.zip"), "5.2.2-" + stamp);
    EXPECT_EQ(IniValue(kResult, "Model_Svr\\I_Data", "help.zip"), "5.2.2-" + stamp);
    EXPECT_EQ(IniValue(kResult, "Result", "RecordedNotDeployed"), "help.zip");
    if (c.oldHelp) {
      EXPECT_EQ(ReadFileBytes(oldHelp), "help of an earlier installation");
    }
    // A help archive the package carried that did not unzip is a failure.
    const std::vector<std::string> failures = Failures();
    bool helpFailed = false;
    for (const std::string& line : failures) {
      helpFailed = helpFailed || (line.rfind("could not unzip ", 0) == 0 &&
                                  line.size() > 9 && line.substr(line.size() - 9) == "\\help.zip");
    }
    EXPECT_EQ(helpFailed, c.exitCode == 1603) << ::testing::PrintToString(failures);

    ExpectNotUpgraded(RuleFor("help.zip", "5.2.2"), c.why);
    // What was deployed is read as deployed where the run completed.
    if (c.exitCode == 0) {
      ExpectUpgraded(RuleFor("cfgapp.zip", "5.2.0"));
    } else {
      ExpectNotUpgraded(RuleFor("cfgapp.zip", "5.2.0"),
                        "the result file says Outcome=completed with failures");
    }
  }
}

TEST_F(DetectionScenario, CleanRunOfAPackageThatNamesItselfIsAnUpgradeOfThatPackageOnly) {
  LayOut("install.zip");
  WriteFileBytes(sc::PackagePath(kPackageIdentityFile),
                 PackageIdentityText({"Qel Configurator upgrade", "5.2.1"}));
  const sc::RunResult run = RunQuiet();
  ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
  EXPECT_EQ(IniValue(kResult, "Result", "Package"), "Qel Configurator upgrade");
  EXPECT_EQ(IniValue(kResult, "Result", "PackageVersion"), "5.2.1");
  EXPECT_EQ(IniValue(kResult, "Result", "RecordedNotDeployed"), "<none>");
  EXPECT_EQ(IniValue(kResult, "Result", "ExitCode"), "0");

  auto rule = [](const char* item, const char* tag, bool withFile, const char* version) {
    detection::Rule r = RuleFor(item, tag, withFile);
    r.packageName = "Qel Configurator upgrade";
    r.packageVersion = version;
    return r;
  };
  ExpectUpgraded(rule("cfgapp.zip", "5.2.0", true, "5.2.1"));
  ExpectUpgraded(rule("help.zip", "5.2.2", true, "5.2.1"));
  ExpectUpgraded(rule("KVRHELP.ZIP", "5.2.4", false, "5.2.1"));
  const struct {
    detection::Rule rule;
    std::string why;
  } notYet[] = {
      // The next package, whose records may already stand from this one.
      {rule("cfgapp.zip", "5.2.0", true, "5.2.2"), "the result file names version 5.2.1"},
      // A tag that the recorded one merely begins with.
      {rule("cfgapp.zip", "5.2", true, "5.2.1"),
       "cfgapp.zip is recorded as " + sc::DeployRecord("I_Data", "cfgapp.zip")},
      // An item without a file holds its tag alone.
      {rule("KVRHELP.ZIP", "5.2.4", true, "5.2.1"), "KVRHELP.ZIP is recorded as 5.2.4"},
      {rule("plstadmn.zip", "5.2.0", true, "5.2.1"), "plstadmn.zip is not recorded"},
  };
  for (const auto& c : notYet) {
    SCOPED_TRACE(c.rule.item + " " + c.rule.tag + " of " + c.rule.packageVersion);
    ExpectNotUpgraded(c.rule, c.why);
  }
}

}  // namespace
