#include "archive/unpack_steps.h"

void UnpackInstallArchives() {}
void UnpackDataArchive() {}
void UnpackModelArchive() {}
void UnpackSupportArchive() {}
void UnpackPriceListArchive() {}
void UnpackRuntimeArchives() {}
std::vector<const std::string*> PackageArchivePaths() { return {}; }
