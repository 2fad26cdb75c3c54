#include "deploy/price_list_load.h"

void LoadPriceLists() {}
