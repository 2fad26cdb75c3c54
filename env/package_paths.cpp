#include "env/package_paths.h"

std::string PackageDir;
std::string PackageTagPath;

void ResetPackagePaths() {
  PackageDir.clear();
  PackageTagPath.clear();
}

std::string InPackageDir(const std::string& name) { return PackageDir + "\\" + name; }
