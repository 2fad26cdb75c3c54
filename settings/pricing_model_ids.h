// Resource ids of the pricing-model dialog, shared by its template
// (pricing_model.rc) and its code. Plain defines, so that the resource compiler
// reads this file too.
#pragma once

#define IDD_PRICING_MODEL 129
#define IDC_PRICING_NPL_GPL 1004
#define IDC_PRICING_APL 1005
#define IDC_PRICING_ALL 1006
