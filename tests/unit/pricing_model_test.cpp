// The pricing-model step without its dialog: the sales-channel rule, the
// button the dialog opens with, the scrambled switch read through a copy in the
// work root, and the cases in which the step decides alone (switch off, direct
// channel). The dialog itself is tested under a display in tests/ui.
#include "settings/pricing_model.h"

#include <gtest/gtest.h>

#include "archive/work_dirs.h"
#include "env/home_dir.h"
#include "settings/pricing_model_ids.h"
#include "settings/scrambled_ini.h"
#include "tests/support/settings_support.h"
#include "tests/support/test_env.h"

namespace {

// Two different comparisons: "Distributor" must match as a whole in any case, while "Indirect" is
// a case-sensitive prefix. So "IndirectX" passes, but "Distributors", " Indirect" with its leading
// blank and the shortened "Indirec" do not.
TEST(PricingModelChannel, DistributorInAnyCaseOrIndirectAsWritten) {
  const struct {
    const char* login;
    bool indirect;
  } cases[] = {
      {"Indirect Tier 2", true}, {"Indirect", true},       {"IndirectX", true},
      {"Distributor", true},     {"dIsTrIbUtOr", true},    {"DISTRIBUTOR", true},
      {"Distributors", false},   {"Distributo", false},    {"indirect tier 2", false},
      {"INDIRECT Tier 2", false}, {" Indirect", false},    {"Indirec", false},
      {"Direct Tier 1", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIndirectChannel(c.login), c.indirect) << c.login;
}

// Stored values 0 to 2 choose their button whatever the channel. Outside that range the channel
// decides: 3 or -1 gives NPL/GPL for an indirect login, -1 or -7 gives ALL for a direct one.
TEST(PricingModelChannel, ButtonTheDialogOpensWith) {
  const struct {
    int stored;
    bool indirect;
    int button;
  } cases[] = {
      {0, true, IDC_PRICING_ALL},      {0, false, IDC_PRICING_ALL},
      {1, true, IDC_PRICING_NPL_GPL},  {1, false, IDC_PRICING_NPL_GPL},
      {2, true, IDC_PRICING_APL},      {2, false, IDC_PRICING_APL},
      {-1, true, IDC_PRICING_NPL_GPL}, {-1, false, IDC_PRICING_ALL},
      {3, true, IDC_PRICING_NPL_GPL},  {-7, false, IDC_PRICING_ALL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InitialPricingButton(c.stored, c.indirect), c.button)
        << c.stored << (c.indirect ? " indirect" : " direct");
  }
}

class PricingModelTest : public ::testing::Test {
 protected:
  ScopedSettingsInstallation installation_;
};

std::string Scrambled(const std::string& plain) {
  std::vector<uint8_t> image = ScrambleBytes(plain);
  // Built from the iterator range, so zero bytes in the image do not end the string.
  return std::string(image.begin(), image.end());
}

TEST_F(PricingModelTest, ScrambledSwitchIsReadThroughACopyThatIsGoneAfterwards) {
  const std::string path = installation_.DataPath();
  // The final block "23" cut to 3 symbols keeps only the "2".
  std::string cut = Scrambled("[APM]\r\nENABLED=23");
  // The shortened file must still yield a number: 2, not 23 and not the default 9.
  cut.pop_back();
  const struct {
    const char* name;
    std::string bytes;
    // No row stores a 9, so a result of 9 can only be the default and is not confused with a
    // switch that was read as 0 or 1.
    int expected;  // with 9 as the default
  } cases[] = {
      {"ENABLED=0", Scrambled("[APM]\r\nENABLED=0\r\n"), 0},
      {"ENABLED=1", Scrambled("[APM]\r\nENABLED=1\r\n"), 1},
      {"ENABLED=23", Scrambled("[APM]\r\nENABLED=23"), 23},
      {"final block of 3 symbols", cut, 2},
      {"other section", Scrambled("[APMX]\r\nENABLED=1\r\n"), 9},
      {"empty body", std::string(4, '\0'), 9},
      {"shorter than its header", std::string("\0\0\1", 3), 9},
  };
  // The rows share one path, so each write replaces the file of the row before, and the check for
  // leftovers runs after every read, also after those that fall back to the default.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(path, c.bytes));
    EXPECT_EQ(ReadScrambledIniInt("APM", "ENABLED", 9, path, true), c.expected);
    EXPECT_EQ(ReadFileBytes(path), c.bytes) << "the original stays as it was";
    EXPECT_EQ(installation_.LeftOnDisk(), std::vector<std::string>());
  }
  // A file that does not exist gives the default as well.
  RemovePath(path);
  EXPECT_EQ(ReadScrambledIniInt("APM", "ENABLED", 9, path, true), 9);
  EXPECT_EQ(installation_.LeftOnDisk(), std::vector<std::string>());
}

TEST_F(PricingModelTest, ReadOnlyOriginalAndPlainFiles) {
  const std::string path = installation_.DataPath();
  ASSERT_TRUE(WriteQelData(path, QelData::kEnabled1));
  // CopyFile carries the read-only attribute over and DeleteFile refuses such a file, so a copy
  // made that way must lose the attribute before it can be removed.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  // The default is 0 here, so the 1 must have come from the file.
  EXPECT_EQ(ReadScrambledIniInt("APM", "ENABLED", 0, path, true), 1);
  EXPECT_EQ(installation_.LeftOnDisk(), std::vector<std::string>());
  // The next write to the same path would fail on a read-only file.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

  // Unscrambled files are read as they are.
  ASSERT_TRUE(WriteFileBytes(path, "[APM]\r\nENABLED=4\r\n"));
  // The last argument says whether the file is scrambled; with false the text is parsed directly.
  EXPECT_EQ(ReadScrambledIniInt("APM", "ENABLED", 0, path, false), 4);
  EXPECT_EQ(ReadScrambledIniInt("APM", "MISSING", 6, path, false), 6);
}

TEST_F(PricingModelTest, WithoutAHomeFolderThereIsNoCopyAndTheDefault) {
  const std::string path = installation_.DataPath();
  ASSERT_TRUE(WriteQelData(path, QelData::kEnabled1));
  // The registry key goes first and the cache after it; a home folder still cached would hide that
  // the key is gone.
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator");
  ResetHomeDirCache();
  // The file is there and holds 1, yet the default 5 comes back, because without a work root there
  // is no place for the copy.
  EXPECT_EQ(ReadScrambledIniInt("APM", "ENABLED", 5, path, true), 5);
  EXPECT_TRUE(WorkRoot.empty());
}

// The cases in which the step decides without asking: the stored model before
// is 2, so that "unchanged" shows.
TEST_F(PricingModelTest, SwitchOffChangesNothingAndTheDirectChannelGetsAll) {
  // A switch file without a readable value counts as off and leaves the 2, but a missing file
  // counts as on, so a direct login gets 0. The last two logins look indirect but fail the channel
  // rule. An indirect login with the switch on is left out, since the step would then open the
  // dialog.
  const struct {
    QelData data;
    const char* login;  // null: no login stored
    int expected;
  } cases[] = {
      {QelData::kEnabled0, "Direct Tier 1", 2},
      {QelData::kEnabled0, "Indirect Tier 2", 2},
      {QelData::kEnabled0, "Distributor", 2},
      {QelData::kEnabled0, nullptr, 2},
      {QelData::kEmptyBody, "Indirect Tier 2", 2},
      {QelData::kShorterThanHeader, "Indirect Tier 2", 2},
      {QelData::kEnabled1, "Direct Tier 1", 0},
      {QelData::kMissing, "Direct Tier 1", 0},
      {QelData::kMissing, "indirect tier 2", 0},
      {QelData::kMissing, "Distributors", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(QelDataName(c.data)) + ", " + (c.login ? c.login : "no login"));
    ASSERT_TRUE(WriteQelData(installation_.DataPath(), c.data));
    // Clears what the row before stored, so that the row without a login really has none. It has
    // to come before the login and the model are set.
    RegDeleteKeyTree(HKEY_CURRENT_USER, kOptionsKey);
    if (c.login != nullptr) SetSalesChannelLogin(c.login);
    SetStoredPricingModel(2);
    SelectPricingModel();
    EXPECT_EQ(StoredPricingModel(), c.expected);
    EXPECT_EQ(installation_.TraceEntries(), std::vector<std::string>()) << "nothing traced";
    EXPECT_EQ(installation_.LeftOnDisk(), std::vector<std::string>());
  }
}

}  // namespace
