/*
 * Checks that profile strings and integers reach the current user's registry as typed values, and
 * that the options object reads its defaults and stored values from that same store. The fixture
 * deletes the Software\QelConfigurator key before and after each test, so a value written by one
 * test cannot satisfy the next.
 */
#include "framework/app_profile.h"

#include <gtest/gtest.h>

#include "env/app_settings.h"
#include "tests/support/test_env.h"

namespace {

class AppProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetupApplicationProfile();
    RegDeleteKeyTree(HKEY_CURRENT_USER, "Software\\QelConfigurator");
  }
  void TearDown() override { RegDeleteKeyTree(HKEY_CURRENT_USER, "Software\\QelConfigurator"); }
};

TEST_F(AppProfileTest, StringsAndIntegersLiveUnderTheProfileKeyWithTheirTypes) {
  // Nothing is stored yet, so the caller's default comes back.
  EXPECT_EQ(ProfileGetString("Options", "SalesChannel", "none"), "none");
  EXPECT_EQ(ProfileGetInt("Options", "Count", -4), -4);
  ASSERT_TRUE(ProfileWriteString("Options", "SalesChannel", "Indirect Tier 2"));
  ASSERT_TRUE(ProfileWriteInt("Options", "Count", 12));
  // Reads the registry directly, so the key path is checked apart from the profile functions' own
  // reading.
  EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, "Software\\QelConfigurator\\CfgApp\\Options", "SalesChannel"),
            "Indirect Tier 2");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\QelConfigurator\\CfgApp\\Options", 0, KEY_READ, &key), 0);
  DWORD type = 0, value = 0, size = sizeof(value);
  // The type is fetched with the data, because a string "12" would be wrong too.
  RegQueryValueExA(key, "Count", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 12u);
  EXPECT_EQ(ProfileGetString("Options", "SalesChannel", "none"), "Indirect Tier 2");
  EXPECT_EQ(ProfileGetInt("Options", "Count", -4), 12);
  // A string entry is not an integer, nor the other way round.
  EXPECT_EQ(ProfileGetInt("Options", "SalesChannel", -4), -4);
  EXPECT_EQ(ProfileGetString("Options", "Count", "none"), "none");
}

TEST_F(AppProfileTest, OptionsSettingsPricingModelAndSalesChannel) {
  OptionsSettings options;
  EXPECT_EQ(options.GetPricingModel(), -1);
  EXPECT_EQ(options.GetSalesChannelLogin(), "Indirect Tier 2");
  options.SetPricingModel(2);
  EXPECT_EQ(options.GetPricingModel(), 2);
  // Written past the object after it has already answered once: the getter must read the store
  // again, not a kept copy.
  ProfileWriteString("Options", "SalesChannel_Login", "Distributor");
  EXPECT_EQ(options.GetSalesChannelLogin(), "Distributor");
}

}  // namespace
