#include "settings/pricing_model.h"

void SelectPricingModel() {}
