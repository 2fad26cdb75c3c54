// The product help archive unzipped into HomeDir\bin.
#pragma once

#include <string>
#include <vector>

void DeployProductHelp();
