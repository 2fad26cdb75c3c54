// The payload unpack steps: every archive of the package into a work folder of its own, in the run's fixed order.
#pragma once

#include <string>
#include <vector>

void UnpackInstallArchives();
void UnpackDataArchive();
void UnpackModelArchive();
void UnpackSupportArchive();
void UnpackPriceListArchive();
void UnpackRuntimeArchives();

// The eleven archives of the package folder, in the order the run deletes them.
std::vector<const std::string*> PackageArchivePaths();
