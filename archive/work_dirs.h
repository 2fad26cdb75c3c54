// Work folders: the run's private temporary folder below HomeDir\Temp, unique work paths in it, folder creation with parents, and extraction of one archive into one folder.
#pragma once

#include <string>
#include <vector>

void CleanupWorkRoot();
