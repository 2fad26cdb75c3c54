#include "framework/run_options.h"

#include <windows.h>
#include <direct.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const char kProgram[] = "\"C:\\Upgrade Kit\\qel_inst.exe\"";

// Each command line is parsed from C:\, so that a relative path has one answer.
class RunOptionsParse : public ::testing::Test {
 protected:
  void SetUp() override {
    char current[MAX_PATH] = {};
    ASSERT_NE(_getcwd(current, sizeof(current)), nullptr);
    saved_ = current;
    ASSERT_EQ(_chdir("C:\\"), 0);
  }
  void TearDown() override { _chdir(saved_.c_str()); }
  std::string saved_;
};

TEST_F(RunOptionsParse, SwitchFormsAndValues) {
  const struct {
    const char* arguments;
    bool quiet;
    int pricingModel;
    const char* log;
    const char* result;
    bool help;
  } cases[] = {
      {"", false, -1, "", "", false},
      {"/quiet", true, -1, "", "", false},
      {"/q", true, -1, "", "", false},
      {"/QUIET", true, -1, "", "", false},
      {"/Q", true, -1, "", "", false},
      {"/PricingModel=1", false, 1, "", "", false},
      {"/PRICINGMODEL:2", false, 2, "", "", false},
      {"/log:C:\\logs\\run.trc", false, -1, "C:\\logs\\run.trc", "", false},
      {"/Log=C:\\logs\\run.trc", false, -1, "C:\\logs\\run.trc", "", false},
      {"/result:C:\\r.ini", false, -1, "", "C:\\r.ini", false},
      // Quoted values with blanks, whole or from the colon on, as Windows passes them.
      {"\"/log:C:\\Deploy Logs\\qel inst.trc\"", false, -1, "C:\\Deploy Logs\\qel inst.trc", "", false},
      {"/result:\"C:\\Deploy Logs\\result file.ini\"", false, -1, "", "C:\\Deploy Logs\\result file.ini",
       false},
      // A value may hold ':' and '=' itself: only the first one separates.
      {"/result=C:\\a=b\\r.ini", false, -1, "", "C:\\a=b\\r.ini", false},
      // A relative path is taken from the current folder, here C:\.
      {"/log:logs\\run.trc", false, -1, "C:\\logs\\run.trc", "", false},
      // Repeated switches: the last one holds.
      {"/pricingmodel:2 /pricingmodel:1", false, 1, "", "", false},
      {"/log:C:\\a.trc /log:C:\\b.trc", false, -1, "C:\\b.trc", "", false},
      {"/q /quiet /q", true, -1, "", "", false},
      {"/?", false, -1, "", "", true},
      {"/HELP", false, -1, "", "", true},
      {"/q /pricingmodel:1 /log:\"C:\\L L\\x.trc\" /result:\"C:\\R R\\x.ini\"", true, 1, "C:\\L L\\x.trc",
       "C:\\R R\\x.ini", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ParsedRunOptions parsed = ParseRunOptions(std::string(kProgram) + " " + c.arguments);
    ASSERT_TRUE(parsed.valid) << parsed.error;
    EXPECT_EQ(parsed.options.quiet, c.quiet);
    EXPECT_EQ(parsed.options.pricingModel, c.pricingModel);
    EXPECT_EQ(parsed.options.logPath, c.log);
    EXPECT_EQ(parsed.options.resultPath, c.result);
    EXPECT_EQ(parsed.options.help, c.help);
    EXPECT_FALSE(parsed.options.plan);
  }
}

// /plan goes with the switches of a run; it takes no value.
TEST_F(RunOptionsParse, PlanIsASwitchWithTheOthers) {
  const struct {
    const char* arguments;
    bool plan;
    bool quiet;
    const char* error;  // null: accepted
  } cases[] = {
      {"/plan", true, false, nullptr},
      {"/Plan /q /result:C:\\plan.ini", true, true, nullptr},
      {"/q /PLAN", true, true, nullptr},
      {"/plan:yes", false, false, "\"/plan:yes\": this switch takes no value"},
      {"/plans", false, false, "\"/plans\": unknown switch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ParsedRunOptions parsed = ParseRunOptions(std::string(kProgram) + " " + c.arguments);
    EXPECT_EQ(parsed.valid, c.error == nullptr) << parsed.error;
    if (c.error != nullptr) {
      EXPECT_EQ(parsed.error, c.error);
      continue;
    }
    EXPECT_EQ(parsed.options.plan, c.plan);
    EXPECT_EQ(parsed.options.quiet, c.quiet);
  }
}

TEST_F(RunOptionsParse, WrongArgumentsAreRefusedWithTheirText) {
  const struct {
    const char* arguments;
    const char* error;
  } cases[] = {
      {"/x", "\"/x\": unknown switch"},
      {"/quite", "\"/quite\": unknown switch"},
      {"/quiet /quite", "\"/quite\": unknown switch"},
      {"-quiet", "\"-quiet\": not a switch"},
      {"quiet", "\"quiet\": not a switch"},
      {"/", "\"/\": not a switch"},
      {"/quiet:yes", "\"/quiet:yes\": this switch takes no value"},
      {"/?=1", "\"/?=1\": this switch takes no value"},
      // 0 (ALL) is no choice on the indirect sales channel that every run records.
      {"/pricingmodel:0", "\"/pricingmodel:0\": the pricing model is 1 or 2"},
      {"/q /PricingModel=0", "\"/PricingModel=0\": the pricing model is 1 or 2"},
      {"/pricingmodel", "\"/pricingmodel\": the pricing model is 1 or 2"},
      {"/pricingmodel:", "\"/pricingmodel:\": the pricing model is 1 or 2"},
      {"/pricingmodel:3", "\"/pricingmodel:3\": the pricing model is 1 or 2"},
      {"/pricingmodel:-1", "\"/pricingmodel:-1\": the pricing model is 1 or 2"},
      {"/pricingmodel:01", "\"/pricingmodel:01\": the pricing model is 1 or 2"},
      {"/pricingmodel:APL", "\"/pricingmodel:APL\": the pricing model is 1 or 2"},
      {"/log", "\"/log\": a path is needed"},
      {"/result=", "\"/result=\": a path is needed"},
      // Blanks outside quotes split the value: the rest is an argument of its own.
      {"/log:C:\\Deploy Logs\\x.trc", "\"Logs\\x.trc\": not a switch"},
      // The help switch does not excuse a wrong one.
      {"/? /quite", "\"/quite\": unknown switch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ParsedRunOptions parsed = ParseRunOptions(std::string(kProgram) + " " + c.arguments);
    EXPECT_FALSE(parsed.valid);
    EXPECT_EQ(parsed.error, c.error);
  }
}

// The system hands the program its command line in Unicode and in the ANSI
// code page (1252 here); an argument that the ANSI form does not hold exactly
// is refused, with the form the program would have read.
TEST_F(RunOptionsParse, ArgumentsTheAnsiCodePageCannotHoldAreRefused) {
  const struct {
    const wchar_t* arguments;
    const char* error;  // null: accepted
  } cases[] = {
      {L"/log:C:\\Logs\\caf\x00e9\x00fc\x00df.trc", nullptr},  // Western letters 1252 holds
      {L"/q \"/log:C:\\Logs\\\x0436\x0443\x0440\x043d\x0430\x043b.trc\"",
       "\"/log:C:\\Logs\\??????.trc\": the ANSI code page (1252) of this program cannot hold its characters"},
      {L"/result:C:\\\x7ed3\x679c\\r.ini",
       "\"/result:C:\\??\\r.ini\": the ANSI code page (1252) of this program cannot hold its characters"},
      // A letter that the ANSI form turns into a look-alike names another file too.
      {L"/result:C:\\M\x0101ori\\r.ini",
       "\"/result:C:\\Maori\\r.ini\": the ANSI code page (1252) of this program cannot hold its characters"},
      // Any argument, before its meaning is looked at.
      {L"/\x0436", "\"/?\": the ANSI code page (1252) of this program cannot hold its characters"},
  };
  for (const auto& c : cases) {
    const std::wstring wide = L"\"C:\\Upgrade Kit\\qel_inst.exe\" " + std::wstring(c.arguments);
    // The ANSI form as the system makes it, with its default character and look-alikes.
    char narrow[512] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr), 0);
    SCOPED_TRACE(narrow);
    ParsedRunOptions parsed = ParseRunOptions(narrow, wide);
    EXPECT_EQ(parsed.valid, c.error == nullptr) << parsed.error;
    if (c.error != nullptr) {
      EXPECT_EQ(parsed.error, c.error);
    }
  }
}

// A refused command line still says what its other arguments say, so that
// its end can follow them: quiet, and the result file to write.
TEST_F(RunOptionsParse, ARefusedCommandLineStillTellsWhetherItIsQuietAndItsResultFile) {
  const struct {
    const wchar_t* arguments;
    const char* error;
    bool quiet;
    const char* result;
  } cases[] = {
      {L"/quite /q", "\"/quite\": unknown switch", true, ""},
      {L"/pricingmodel:3 /result:C:\\r.ini", "\"/pricingmodel:3\": the pricing model is 1 or 2", false,
       "C:\\r.ini"},
      // The first wrong argument is the one named.
      {L"/x /q /y /result:C:\\r.ini", "\"/x\": unknown switch", true, "C:\\r.ini"},
      {L"/q /log", "\"/log\": a path is needed", true, ""},
      // An argument the code page cannot hold is not taken: no result file of it.
      {L"/q /result:C:\\\x7ed3\x679c\\r.ini",
       "\"/result:C:\\??\\r.ini\": the ANSI code page (1252) of this program cannot hold its characters",
       true, ""},
      {L"/result:C:\\r.ini /log:C:\\\x0436.trc /quiet",
       "\"/log:C:\\?.trc\": the ANSI code page (1252) of this program cannot hold its characters", true,
       "C:\\r.ini"},
  };
  for (const auto& c : cases) {
    const std::wstring wide = L"\"C:\\Upgrade Kit\\qel_inst.exe\" " + std::wstring(c.arguments);
    char narrow[512] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr), 0);
    SCOPED_TRACE(narrow);
    ParsedRunOptions parsed = ParseRunOptions(narrow, wide);
    EXPECT_FALSE(parsed.valid);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.options.quiet, c.quiet);
    EXPECT_EQ(parsed.options.resultPath, c.result);
    EXPECT_TRUE(parsed.options.logPath.empty()) << parsed.options.logPath;
  }
}

TEST_F(RunOptionsParse, TheProgramPathIsNoArgument) {
  // Whatever the program path looks like, only what follows it is parsed.
  for (const char* line : {"qel_inst.exe", "C:\\UpgradeKit\\qel_inst.exe", "\"C:\\Upgrade Kit\\qel_inst.exe\"",
                           "\"C:\\Upgrade Kit\\qel_inst.exe\"   ", ""}) {
    SCOPED_TRACE(line);
    ParsedRunOptions parsed = ParseRunOptions(line);
    EXPECT_TRUE(parsed.valid) << parsed.error;
    EXPECT_FALSE(parsed.options.quiet);
  }
  ParsedRunOptions parsed = ParseRunOptions("C:\\UpgradeKit\\qel_inst.exe /q");
  EXPECT_TRUE(parsed.valid && parsed.options.quiet);
}

}  // namespace
