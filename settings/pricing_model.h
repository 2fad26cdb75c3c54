// The pricing-model choice near the end of the run.
#pragma once

#include <string>
#include <vector>

void SelectPricingModel();
