#include "deploy/install_files.h"

bool DeployInstallFiles() { return true; }
