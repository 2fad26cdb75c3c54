#include "settings/pricing_model.h"

#include <windows.h>

#include "archive/work_dirs.h"
#include "env/home_dir.h"
#include "framework/file_status.h"
#include "framework/run_options.h"
#include "framework/strings.h"
#include "settings/pricing_model_ids.h"
#include "settings/scrambled_ini.h"
#include "trace/install_trace.h"

const char kPricingModelNotAsked[] =
    "Pricing Model not asked: the pricing model dialog could not be shown.";

namespace {

const char kInDirect[] = "InDirect";
const char kDirect[] = "Direct";

constexpr int kModelAll = 0;
constexpr int kModelNplGpl = 1;
constexpr int kModelApl = 2;

constexpr int kPricingButtons[] = {IDC_PRICING_NPL_GPL, IDC_PRICING_APL, IDC_PRICING_ALL};

const char* ModelName(int model) {
  return model == kModelAll ? "ALL" : model == kModelNplGpl ? "NPL/GPL" : "APL";
}

// The model given with /pricingmodel (1 or 2: the switch refuses the "ALL" that
// the dialog keeps disabled), stored as the dialog's OK would store it.
void StoreModelOfSwitch(const OptionsSettings& options, int model) {
  options.SetPricingModel(model);
  WriteTrace(Format("Pricing Model %d (%s) stored from the command line.", model, ModelName(model)));
}

// A /pricingmodel value in a run that does not ask: the trace says why it is unused.
void TraceSwitchNotUsed(const char* why) {
  int model = CurrentRunOptions().pricingModel;
  if (model < 0) return;
  WriteTrace(Format("Pricing Model %d (%s) of the command line not used: %s", model, ModelName(model), why));
}

}  // namespace

bool IsIndirectChannel(const std::string& login) {
  return EqualsNoCase(login, "Distributor") || login.compare(0, 8, "Indirect") == 0;
}

int InitialPricingButton(int storedModel, bool indirect) {
  switch (storedModel) {
    case kModelAll: return IDC_PRICING_ALL;
    case kModelNplGpl: return IDC_PRICING_NPL_GPL;
    case kModelApl: return IDC_PRICING_APL;
    default: return indirect ? IDC_PRICING_NPL_GPL : IDC_PRICING_ALL;
  }
}

int ReadScrambledIniInt(const std::string& section, const std::string& key, int defaultValue,
                        const std::string& iniPath, bool scrambled) {
  if (!scrambled) {
    return static_cast<int>(
        GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, iniPath.c_str()));
  }
  std::string copy = MakeWorkDir("qel");
  if (copy.empty() || !CopyFileA(iniPath.c_str(), copy.c_str(), TRUE)) return defaultValue;
  // The copy is ours, to be replaced by its plain text: a read-only original
  // must not make it unwritable.
  SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
  int value = defaultValue;
  if (PathIsWritable(copy)) {
    // The plain text is made under a name of its own in the work root, then
    // takes the copy's place; it is deleted as soon as it has been read.
    std::string plain = MakeWorkDir("qel");
    if (!plain.empty() && UnscrambleIniFile(copy, plain)) {
      value = static_cast<int>(
          GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, copy.c_str()));
    }
  }
  DeleteFileA(copy.c_str());
  return value;
}

PricingModelDialog::PricingModelDialog() : ModalDialog(IDD_PRICING_MODEL) {}

bool PricingModelDialog::OnInitDialog() {
  ModalDialog::OnInitDialog();
  bool indirect = IsIndirectChannel(options_.GetSalesChannelLogin());
  channel_ = indirect ? kInDirect : kDirect;
  int checked = InitialPricingButton(options_.GetPricingModel(), indirect);
  for (int id : kPricingButtons) {
    SendMessageA(GetDlgItem(id), BM_SETCHECK, id == checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  if (EqualsNoCase(channel_, kInDirect)) EnableWindow(GetDlgItem(IDC_PRICING_ALL), FALSE);
  return true;
}

void PricingModelDialog::OnOK() {
  if (!EqualsNoCase(channel_, kInDirect)) {
    options_.SetPricingModel(kModelAll);
  } else {
    options_.SetPricingModel(IsChecked(IDC_PRICING_APL) ? kModelApl : kModelNplGpl);
  }
  ModalDialog::OnOK();
}

bool PricingModelDialog::OnCommand(int id, int code) {
  if (code != BN_CLICKED || id < IDC_PRICING_NPL_GPL || id > IDC_PRICING_ALL) return false;
  CheckRadioButton(Window(), IDC_PRICING_NPL_GPL, IDC_PRICING_ALL, id);
  return true;
}

bool PricingModelDialog::IsChecked(int id) const {
  return SendMessageA(GetDlgItem(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SelectPricingModel() {
  std::string dataPath = GetHomeDir("\\bin\\QelData.ini");
  if (PathExists(dataPath) &&
      ReadScrambledIniInt("APM", "ENABLED", 0, dataPath, true) == 0) {
    TraceSwitchNotUsed("the pricing model choice is switched off in QelData.ini.");
    return;
  }
  OptionsSettings options;
  if (!IsIndirectChannel(options.GetSalesChannelLogin())) {
    options.SetPricingModel(kModelAll);
    TraceSwitchNotUsed("the direct sales channel gets 0 (ALL).");
    return;
  }
  if (CurrentRunOptions().pricingModel >= 0) {
    StoreModelOfSwitch(options, CurrentRunOptions().pricingModel);
    return;
  }
  PricingModelDialog dialog;
  if (dialog.DoModal() == -1) WriteTrace(kPricingModelNotAsked);
}
