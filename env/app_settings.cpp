/*
 * Reads and writes the "Options" settings through the application profile, which
 * SetupApplicationProfile must name first.
 */
#include "env/app_settings.h"

#include "framework/app_profile.h"

const char kSalesChannel[] = "Indirect Tier 2";

void SetupApplicationProfile() {
  // AppKeyPath builds its registry paths from both names too, so changing either moves the
  // home_path lookup.
  SetRegistryKey("QelConfigurator");
  SetProfileName("CfgApp");
}

int OptionsSettings::GetPricingModel() const {
  return ProfileGetInt("Options", "Pricing Model", -1);
}

void OptionsSettings::SetPricingModel(int value) const {
  ProfileWriteInt("Options", "Pricing Model", value);
}

std::string OptionsSettings::GetSalesChannelLogin() const {
  return ProfileGetString("Options", "SalesChannel_Login", kSalesChannel);
}
