#include "env/package_paths.h"

std::string PackageDir;
std::string PackageTagPath;
