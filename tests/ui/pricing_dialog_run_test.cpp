// The pricing-model dialog in real runs of qel_inst.exe under Xvfb: the run
// records the indirect channel, so with no QelData.ini the dialog comes up; the
// watcher reads it, clicks, presses OK or Escape, and the profile shows what
// was stored.
#include <gtest/gtest.h>

#include "settings/pricing_model.h"
#include "settings/pricing_model_ids.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/scenario.h"
#include "tests/support/settings_support.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

// Without a display the test body is skipped, but TearDown still runs, so the reset happens either
// way.
class PricingDialogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "dialogs need a display";
    sc::Reset();
  }
  void TearDown() override { sc::Reset(); }
};

TEST_F(PricingDialogRun, IndirectChannelChoosesInTheDialog) {
  // Model 0 is ALL, 1 is NPL/GPL and 2 is APL. With 0 stored the dialog opens with ALL checked
  // although it is disabled, and a plain OK then stores 1, not 0. Clicking APL first stores 2,
  // while the same click followed by Escape leaves the 0.
  const struct {
    int stored;  // -1: none
    std::vector<int> clicks;
    DialogClose close;
    int checkedAtOpen;
    int storedAfter;
  } cases[] = {
      {-1, {}, DialogClose::kOk, IDC_PRICING_NPL_GPL, 1},
      {0, {}, DialogClose::kOk, IDC_PRICING_ALL, 1},
      {0, {IDC_PRICING_APL}, DialogClose::kOk, IDC_PRICING_ALL, 2},
      {0, {IDC_PRICING_APL}, DialogClose::kEscape, IDC_PRICING_ALL, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + std::to_string(c.stored) + ", " + std::to_string(c.clicks.size()) +
                 " clicks, " + (c.close == DialogClose::kOk ? "OK" : "Escape"));
    // Each case starts over from a fresh layout, so the model stored by the run before cannot
    // decide what this dialog opens with.
    sc::Reset();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    SetStoredPricingModel(c.stored);
    // Must exist before the run starts: the dialog blocks the program until the script answers it.
    DialogScript script(c.clicks, c.close);
    sc::RunResult run = sc::Run();
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_TRUE(run.boxes.empty()) << ::testing::PrintToString(run.BoxTexts());
    std::vector<SeenDialog> dialogs = script.Dialogs();
    // Stops here unless exactly one dialog came up, since the next line takes the first.
    ASSERT_EQ(dialogs.size(), 1u);
    const SeenDialog& d = dialogs[0];
    EXPECT_EQ(d.title, "Select Tesmarq Pricing Model");
    // Without a system menu the caption has no close button, which leaves OK and Escape as the
    // ways out tested here.
    EXPECT_EQ(d.style & WS_SYSMENU, 0);
    const struct {
      int id;
      const char* text;
      bool enabled;
    } radios[] = {{IDC_PRICING_NPL_GPL, "NPL/GPL", true},
                  {IDC_PRICING_APL, "APL", true},
                  {IDC_PRICING_ALL, "ALL", false}};
    // ALL is visible but disabled for the indirect channel, and exactly the expected button of the
    // three is checked.
    for (const auto& r : radios) {
      const SeenControl* radio = d.Control(r.id);
      ASSERT_NE(radio, nullptr) << r.text;
      EXPECT_EQ(radio->text, r.text);
      EXPECT_EQ(radio->enabled, r.enabled) << r.text;
      EXPECT_EQ(radio->checked, r.id == c.checkedAtOpen) << r.text;
    }
    ASSERT_NE(d.Control(IDOK), nullptr);
    EXPECT_EQ(d.Control(IDOK)->text, "OK");
    EXPECT_EQ(StoredPricingModel(), c.storedAfter);
    EXPECT_FALSE(sc::TraceHas(kPricingModelNotAsked));
    EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
  }
}

// The counterpart of the test above: the same layout plus a QelData.ini that switches the question
// off. The run must still succeed, show no dialog and leave no model stored (-1).
TEST_F(PricingDialogRun, SwitchedOffInQelDataTheRunDoesNotAsk) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  ASSERT_TRUE(WriteQelData(sc::HomePath("bin\\QelData.ini"), QelData::kEnabled0));
  DialogScript script;
  sc::RunResult run = sc::Run();
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_TRUE(script.Dialogs().empty());
  EXPECT_EQ(StoredPricingModel(), -1);
}

}  // namespace
