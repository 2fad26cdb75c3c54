// The upgrade of the Trilogy runtime components: old files unregistered, new ones copied and registered.
#pragma once

#include <string>
#include <vector>

void UpgradeTrilogyRuntime();
