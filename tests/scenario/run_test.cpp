// Real runs of qel_inst.exe: the package folder, the pre-flight checks, the
// runtime prerequisites, the application log and a complete run.
#include <gtest/gtest.h>

#include "tests/support/held_file.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

// Both SetUp and TearDown delete the trace in the root of C:, because a run started by its bare
// name writes there instead of into the package folder. A file left by an earlier test would
// otherwise satisfy the checks that read it. GoogleTest calls TearDown after a failed ASSERT as
// well, so a broken test leaves no trace for the next one.
class RunScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    sc::Reset();
    DeleteFileA("C:\\qel_inst.trc");
  }
  void TearDown() override {
    sc::Reset();
    DeleteFileA("C:\\qel_inst.trc");
  }
  // A run of the package over a main installation laid out with `options`.
  static sc::RunResult RunOver(const sc::InstallOptions& options) {
    sc::LayOutMainInstallation(options);
    sc::LayOutPackage();
    return sc::Run();
  }
};

// Counts overlapping matches, since each search resumes one character after the start of the last
// match: "aa" is found twice in "aaa".
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// With a quoted program path the folder is reported twice, first with the opening quote still
// attached, then without it. On standard output a blank follows the folder before the line break;
// the trace entries and the log lines have none.
TEST_F(RunScenario, QuotedPathWithBlanksAndArgumentReportsCurrentDirTwice) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  sc::RunResult run = sc::Run(sc::Launch::QuotedWithArg);
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  std::string expected = "\"C:\\Upgrade Kit\\qel_inst.exe\" /pricingmodel:1\r\n"
                         "Current Dir: \"C:\\Upgrade Kit \r\n"
                         "Current Dir: C:\\Upgrade Kit \r\n";
  EXPECT_EQ(run.out.substr(0, expected.size()), expected);
  std::vector<std::string> trace = sc::TraceEntries();
  // Must be an ASSERT: the lines below index entries 0 to 3, which would be out of bounds in a
  // shorter trace.
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace[0].rfind("Start qel_inst trace: ", 0), 0u);
  EXPECT_EQ(trace[1], "Current Dir: \"C:\\Upgrade Kit");
  EXPECT_EQ(trace[2], "Current Dir: C:\\Upgrade Kit");
  EXPECT_EQ(trace[3], "current path = C:\\Upgrade Kit");
  // The same lines reach the application log.
  std::string log = ReadFileBytes(sc::HomePath("debug\\app_log.000"));
  EXPECT_NE(log.find("install_run.cpp ("), std::string::npos) << log;
  EXPECT_NE(log.find("): Current Dir: \"C:\\Upgrade Kit\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("): Current Dir: C:\\Upgrade Kit\r\n"), std::string::npos) << log;
  // A single forward slash anywhere in the log fails this, so the log must not repeat the command
  // line either, with its /pricingmodel:1.
  EXPECT_EQ(log.find('/'), std::string::npos) << "build path leaked: " << log;
}

TEST_F(RunScenario, UnquotedPathReportsCurrentDirOnce) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage("C:\\UpgradeKit");
  sc::RunResult run = sc::Run(sc::Launch::Unquoted);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Count(run.out, "Current Dir: "), 1u) << run.out;
  EXPECT_NE(run.out.find("Current Dir: C:\\UpgradeKit \r\n"), std::string::npos);
  EXPECT_TRUE(sc::TraceHas("current path = C:\\UpgradeKit"));
  EXPECT_EQ(Count(sc::TraceBytes(), "Current Dir: "), 1u);
}

TEST_F(RunScenario, BareProgramNameTracesInTheRootOfTheCurrentDrive) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  sc::RunResult run = sc::Run(sc::Launch::BareName);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(FileExists(sc::PackagePath("qel_inst.trc")));
  // The current path is empty here, so a name joined to it begins with a backslash and resolves
  // against the root of the current drive. The test therefore needs the run's current drive to be
  // C:.
  std::string trace = ReadFileBytes("C:\\qel_inst.trc");
  EXPECT_NE(trace.find("current path = \r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find(kTagMissing), std::string::npos) << "package.tag is looked for as \\package.tag";
}

TEST_F(RunScenario, NoMainInstallationStopsWithTheNotInstalledText) {
  sc::InstallOptions withoutBin;
  withoutBin.withBin = false;
  sc::RunResult run = RunOver(withoutBin);
  EXPECT_EQ(run.exitCode, 1u);
  // Comparing the whole vector also proves that no other box was shown.
  EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{kNotInstalled});
  EXPECT_EQ(sc::TraceEntries().back(), kNotInstalled);
  EXPECT_FALSE(sc::TraceHas("End Trace"));
  // Stopped before the sales channel is recorded.
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel"), "<no key>");
}

TEST_F(RunScenario, BinWithoutTqconfigCreatesTheEmptyFileAndGoesOn) {
  sc::InstallOptions withoutTqconfig;
  withoutTqconfig.withTqconfig = false;
  sc::RunResult run = RunOver(withoutTqconfig);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.boxes.empty());
  // The file has to exist before its empty content says anything, hence the ASSERT.
  ASSERT_TRUE(FileExists(sc::HomePath("bin\\Tqconfig.dll")));
  EXPECT_EQ(ReadFileBytes(sc::HomePath("bin\\Tqconfig.dll")), "");
  EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
}

TEST_F(RunScenario, LockedTqconfigStopsWithTheLockedText) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  // The handle must stay open for the whole run, as it is what makes the library locked; it is
  // released before the checks. The box and the last trace entry have different texts for this
  // stop.
  ScopedHandle held = HoldFile(sc::HomePath("bin\\Tqconfig.dll"), GENERIC_READ | GENERIC_WRITE);
  ASSERT_TRUE(held.valid());
  sc::RunResult run = sc::Run();
  held.reset();
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{kLockedShown});
  EXPECT_EQ(sc::TraceEntries().back(), kLockedTraced);
  EXPECT_FALSE(sc::TraceHas("End Trace"));
}

TEST_F(RunScenario, MissingPackageTagIsReportedAndTheRunGoesOn) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage(std::string(), false);
  sc::RunResult run = sc::Run();
  EXPECT_EQ(run.exitCode, 0u);
  // Unlike the stops, this box does not end the run: the exit code stays 0 and the trace still
  // reaches its end.
  EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{kTagMissing});
  EXPECT_TRUE(sc::TraceHas(kTagMissing));
  EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
}

TEST_F(RunScenario, MissingRuntimeLibraryReportsOnlyTheFirstAndStops) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  // Both values start as "Direct" because a complete run sets them to "Indirect Tier 2"; a stop
  // that came too late would show in the checks at the end.
  RegSetString(HKEY_CURRENT_USER, "Software\\QelConfigurator\\CfgApp\\Options", "SalesChannel_Login", "Direct");
  RegSetString(HKEY_CURRENT_USER, "Software\\QelConfigurator\\CfgApp\\Options", "SalesChannel", "Direct");
  sc::RemoveRuntimeLibrary("msvcp50.dll");
  sc::RemoveRuntimeLibrary("msvbvm60.dll");
  sc::RunResult run = sc::Run();
  EXPECT_EQ(run.exitCode, 1u);
  // Two libraries are missing, yet only the first gets a box of its own, followed by the general
  // failure text. The trace ends with the same two texts in the same order.
  EXPECT_EQ(run.BoxTexts(), (std::vector<std::string>{kMsvcp50, kRuntimeFailed}));
  std::vector<std::string> trace = sc::TraceEntries();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], kMsvcp50);
  EXPECT_EQ(trace.back(), kRuntimeFailed);
  // A stopped run leaves the sales channel as it was.
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel_Login"), "Direct");
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel"), "Direct");
}

TEST_F(RunScenario, CompleteRunEndsWithEndTraceAndCreatesCTemp) {
  sc::RunResult run = RunOver(sc::InstallOptions());
  EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
  EXPECT_TRUE(run.err.empty()) << run.err;
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
  EXPECT_TRUE(FolderExists("c:\\temp"));
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel_Login"), "Indirect Tier 2");
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel"), "Indirect Tier 2");
}

TEST_F(RunScenario, AppLogRotatesOnlyAbove20480Bytes) {
  // The two sizes lie on either side of the limit: 20481 bytes rotate, 20480 do not. SetUp runs
  // once per test, not once per size, so each pass resets and lays out the machine itself.
  for (size_t size : {size_t(20481), size_t(20480)}) {
    sc::Reset();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    std::string debug = sc::HomePath("debug");
    WriteFileBytes(debug + "\\app_log.000", std::string(size, 'x'));
    // All ten older generations exist beforehand, each with its own number as content, so a shift
    // shows file by file.
    for (int n = 1; n <= 10; ++n) {
      char name[32];
      snprintf(name, sizeof(name), "\\app_log.%03d", n);
      WriteFileBytes(debug + name, "generation " + std::to_string(n));
    }
    sc::Run();
    std::string current = ReadFileBytes(debug + "\\app_log.000");
    if (size > 20480) {
      EXPECT_EQ(ReadFileBytes(debug + "\\app_log.001"), std::string(size, 'x'));
      // After a rotation each file holds its predecessor's text, for example .002 holds
      // "generation 1" and .010 holds "generation 9". The former "generation 10" is dropped, not
      // moved on to .011.
      for (int n = 2; n <= 10; ++n) {
        char name[32];
        snprintf(name, sizeof(name), "\\app_log.%03d", n);
        EXPECT_EQ(ReadFileBytes(debug + name), "generation " + std::to_string(n - 1)) << n;
      }
      EXPECT_EQ(current.find("\r\n\r\n*****  "), 0u) << current.substr(0, 80);
      EXPECT_FALSE(FileExists(debug + "\\app_log.011"));
    } else {
      EXPECT_EQ(current.substr(0, size), std::string(size, 'x'));
      // Without rotation the old bytes stay and the header is appended directly behind them, at
      // offset 20480.
      EXPECT_EQ(current.find("\r\n\r\n*****  ", size), size);
      EXPECT_EQ(ReadFileBytes(debug + "\\app_log.001"), "generation 1");
      EXPECT_EQ(ReadFileBytes(debug + "\\app_log.010"), "generation 10");
    }
    // One header per process, then the lines.
    EXPECT_EQ(Count(current, "*****  "), 1u);
    EXPECT_NE(current.find("  *****\r\n\r\n"), std::string::npos);
  }
}

}  // namespace
