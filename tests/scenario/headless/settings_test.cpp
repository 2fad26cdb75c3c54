// Real runs without a display (these tests run with DISPLAY empty): the user
// group through the system's NetLocalGroupAdd, and the pricing-model step,
// which cannot show its dialog here and says so, or decides alone when the
// switch in QelData.ini is off. The plain text of QelData.ini never meets a
// temp.dat of the package folder, which is the run's current folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/command_line.h"
#include "settings/pricing_model.h"
#include "tests/support/box_watcher.h"
#include "tests/support/scenario.h"
#include "tests/support/settings_support.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

const char kGroupAdded[] = "Successfully added user group mqm";

class HeadlessSettingsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HaveDisplay()) << "these runs need DISPLAY unset";
    sc::Reset();
  }
  void TearDown() override { sc::Reset(); }
};

size_t IndexOf(const std::vector<std::string>& entries, const std::string& entry) {
  return std::find(entries.begin(), entries.end(), entry) - entries.begin();
}

TEST_F(HeadlessSettingsRun, GroupAddedThenThePricingModelNotAsked) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  sc::RunResult run = sc::Run();
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  std::vector<std::string> trace = sc::TraceEntries();
  size_t group = IndexOf(trace, kGroupAdded);
  size_t notAsked = IndexOf(trace, kPricingModelNotAsked);
  size_t end = IndexOf(trace, "End Trace");
  ASSERT_LT(end, trace.size()) << ::testing::PrintToString(trace);
  EXPECT_LT(group, notAsked);
  EXPECT_LT(notAsked, end);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), kGroupAdded), 1);
  EXPECT_EQ(StoredPricingModel(), -1) << "nothing stored";
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel_Login"), "Indirect Tier 2");
}

TEST_F(HeadlessSettingsRun, QelDataDecidesWhetherToAskAndLeavesNoPlainText) {
  const struct {
    QelData data;
    bool triedToAsk;
  } cases[] = {
      {QelData::kEnabled1, true},
      {QelData::kEnabled0, false},
      {QelData::kEmptyBody, false},
      {QelData::kShorterThanHeader, false},
  };
  const std::string stray = "a temp.dat of the package's own\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(QelDataName(c.data));
    sc::Reset();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    const std::string data = sc::HomePath("bin\\QelData.ini");
    ASSERT_TRUE(WriteQelData(data, c.data));
    const std::string before = ReadFileBytes(data);
    ASSERT_TRUE(WriteFileBytes(sc::PackagePath("temp.dat"), stray));
    SetStoredPricingModel(2);
    // Started in the package folder, as a user does.
    sc::RunResult run =
        sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")), sc::PackageFolder());
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_EQ(sc::TraceHas(kPricingModelNotAsked), c.triedToAsk)
        << ::testing::PrintToString(sc::TraceEntries());
    EXPECT_EQ(StoredPricingModel(), 2) << "unchanged";
    EXPECT_EQ(ReadFileBytes(data), before) << "QelData.ini stays scrambled";
    EXPECT_EQ(ReadFileBytes(sc::PackagePath("temp.dat")), stray);
    EXPECT_EQ(ListFolder(sc::HomePath("Temp\\qel_inst")), std::vector<std::string>())
        << "the work root is gone";
  }
}

}  // namespace
