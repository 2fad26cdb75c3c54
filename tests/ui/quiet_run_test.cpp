// Quiet runs under Xvfb, where every message box and dialog would block until
// answered: each case runs once as a user sees it (the watcher answers each box
// and the pricing-model dialog with OK) and once with /quiet added. The quiet
// run shows no window at all, writes each box's text to the standard error
// stream and has it in the trace, and ends with Windows Installer's code for
// the same end.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/run_lock.h"
#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "settings/pricing_model.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/held_file.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/settings_support.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

const char kStoredOne[] = "Pricing Model 1 (NPL/GPL) stored from the command line.";
const char kPreviousTrace[] = "the first run's trace\n";

// What the run holds open or takes away; undone by the returned function.
using Setup = std::function<std::function<void()>()>;

std::function<void()> Nothing() {
  return [] {};
}

struct QuietCase {
  const char* label;
  Setup setUp;
  std::string switches;  // besides /quiet
  DWORD exitCode;        // without /quiet
  DWORD quietExitCode;   // with it
  // The boxes of the run without /quiet, which the quiet run writes to
  // standard error instead, in this order.
  std::vector<std::string> boxes;
  // Entries the quiet run's trace has, once each.
  std::vector<std::string> traced;
  bool traceUntouched;   // the trace is another run's: not written
  int modelShown;        // "Pricing Model" after the run without /quiet
  int modelQuiet;        // ... and after the quiet run
};

class QuietRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "boxes block only with a display";
    sc::Reset();
  }
  void TearDown() override { sc::Reset(); }

  static sc::RunResult RunWith(const std::string& switches) {
    std::string line = QuoteCommandArg(sc::PackagePath("qel_inst.exe"));
    if (!switches.empty()) line += " " + switches;
    return sc::RunCommandLine(line, "");
  }
};

TEST_F(QuietRun, NoWindowEveryBoxOnStandardErrorAndInTheTraceWindowsInstallerExitCodes) {
  // The home folder's short form, as the run names it, is there once laid out.
  sc::LayOutMainInstallation();
  const std::string castor = sc::HomeDir() + "\\config\\CASTOR";
  const QuietCase cases[] = {
      {"an obsolete model folder held open",
       [] {
         auto* held = new ScopedHandle(HoldNewFile(sc::HomePath("config\\CASTOR\\open.mdl")));
         return [held] { delete held; };
       },
       "", 0, 0, {"Fail to delete directory " + castor},
       {"Fail to delete directory " + castor, "After deleting directory " + castor, kPricingModelNotAsked},
       false, 1, -1},
      {"a locked tqconfig.dll",
       [] {
         auto* held = new ScopedHandle(HoldNewFile(sc::HomePath("bin\\Tqconfig.dll")));
         return [held] { delete held; };
       },
       "", 1, 1618, {kLockedShown}, {kLockedTraced}, false, -1, -1},
      {"a second run while the first holds the lock",
       [] {
         WriteFileBytes(sc::PackagePath("qel_inst.trc"), kPreviousTrace);
         // This test process stands for the first run.
         ScopedHandle* first = new ScopedHandle(CreateMutexA(nullptr, TRUE, kRunLockName));
         return [first] { delete first; };
       },
       "", 1, 1618, {kAnotherRunText}, {}, true, -1, -1},
      {"no package.tag",
       [] {
         DeleteFileA(sc::PackagePath("package.tag").c_str());
         return Nothing();
       },
       "", 0, 0, {kTagMissing}, {kTagMissing, kPricingModelNotAsked}, false, 1, -1},
      {"the indirect channel, no /pricingmodel", [] { return Nothing(); }, "", 0, 0, {},
       {kPricingModelNotAsked}, false, 1, -1},
      {"the indirect channel with /pricingmodel:1", [] { return Nothing(); }, "/pricingmodel:1", 0, 0, {},
       {kStoredOne}, false, 1, 1},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(quiet ? "with /quiet" : "without /quiet");
      sc::Reset();
      sc::LayOutMainInstallation();
      sc::LayOutPackage();
      std::function<void()> undo = c.setUp();
      DialogScript script;
      sc::RunResult run = RunWith(quiet ? "/quiet " + c.switches : c.switches);
      undo();
      EXPECT_EQ(run.exitCode, quiet ? c.quietExitCode : c.exitCode) << run.out << run.err;
      if (!quiet) {
        EXPECT_EQ(run.BoxTexts(), c.boxes);
        // The dialog comes up where the run reaches the pricing model unanswered.
        EXPECT_EQ(script.Dialogs().size(), c.exitCode != 1 && c.switches.empty() ? 1u : 0u);
        EXPECT_EQ(StoredPricingModel(), c.modelShown);
        continue;
      }
      EXPECT_TRUE(run.boxes.empty()) << ::testing::PrintToString(run.BoxTexts());
      EXPECT_TRUE(script.Dialogs().empty()) << script.Dialogs().front().title;
      std::string err;
      for (const std::string& box : c.boxes) err += box + "\r\n";
      EXPECT_EQ(run.err, err);
      if (c.traceUntouched) {
        EXPECT_EQ(sc::TraceBytes(), kPreviousTrace);
      } else {
        std::vector<std::string> trace = sc::TraceEntries();
        for (const std::string& entry : c.traced) {
          EXPECT_EQ(std::count(trace.begin(), trace.end(), entry), 1) << entry;
        }
        EXPECT_EQ(sc::TraceHas(kPricingModelNotAsked),
                  std::find(c.traced.begin(), c.traced.end(), kPricingModelNotAsked) != c.traced.end());
        EXPECT_EQ(sc::TraceHas("End Trace"), c.exitCode != 1);
      }
      EXPECT_EQ(StoredPricingModel(), c.modelQuiet);
    }
  }
}

}  // namespace
