// The pricing-model step near the end of the run: decides the profile entry
// "Pricing Model" (0 "ALL", 1 "NPL/GPL", 2 "APL") from the switch [APM]
// ENABLED of the application's scrambled QelData.ini and from the sales
// channel. Users of the direct channel get "ALL"; users of the indirect channel
// (and distributors) choose between "NPL/GPL" and "APL" in a modal dialog.
#pragma once

#include <string>

#include "env/app_settings.h"
#include "framework/modal_dialog.h"

// The trace entry of a run whose dialog could not be shown (no desktop).
extern const char kPricingModelNotAsked[];

// The decision step. Leaves the entry alone when the switch is off; a missing
// or unreadable QelData.ini counts as switched on. Where the dialog would be
// shown, a model given with /pricingmodel (1 or 2) is stored instead, as the
// dialog's OK would store it. A quiet run without /pricingmodel stores nothing
// and traces kPricingModelNotAsked.
void SelectPricingModel();

// The indirect channel: the login "Distributor" in any case, or a login that
// begins with "Indirect" exactly as written. Any other login is direct.
bool IsIndirectChannel(const std::string& login);

// The radio button the dialog opens with for a stored model (-1: none yet) on
// the given channel.
int InitialPricingButton(int storedModel, bool indirect);

// An integer of an INI file, GetPrivateProfileIntA-style. With `scrambled` the
// file is read through a plain copy in a fresh work path (MakeWorkDir), which is
// deleted again at once; `defaultValue` when the copy or the unscrambling fails.
int ReadScrambledIniInt(const std::string& section, const std::string& key, int defaultValue,
                        const std::string& iniPath, bool scrambled);

// The dialog: "NPL/GPL", "APL" and "ALL" (disabled for the indirect channel);
// OK stores the choice, Escape stores nothing.
class PricingModelDialog : public ModalDialog {
 public:
  PricingModelDialog();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  // A click on a model leaves it the only one checked, also when the one
  // checked before is the disabled "ALL".
  bool OnCommand(int id, int code) override;

 private:
  bool IsChecked(int id) const;

  std::string channel_ = "InDirect";  // "InDirect" or "Direct"
  OptionsSettings options_;
};
