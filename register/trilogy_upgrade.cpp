#include "register/trilogy_upgrade.h"

void UpgradeTrilogyRuntime() {}
