// The application's own settings that the installer touches: the profile set-up
// (HKCU\Software\QelConfigurator\CfgApp) and the "Options" section accessor.
#pragma once

#include <string>

// What the run records as the sales channel, "Indirect Tier 2", and what the
// application's settings give when none is recorded.
extern const char kSalesChannel[];

// Points the application profile at the application's settings.
void SetupApplicationProfile();

class OptionsSettings {
 public:
  virtual ~OptionsSettings() = default;
  int GetPricingModel() const;             // -1 when not yet chosen
  void SetPricingModel(int value) const;
  std::string GetSalesChannelLogin() const;  // "Indirect Tier 2" when absent
};
