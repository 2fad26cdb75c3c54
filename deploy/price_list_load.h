// The price-list load: the package's price lists handed to the application's own loader.
#pragma once

#include <string>
#include <vector>

void LoadPriceLists();
