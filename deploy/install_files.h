// The install-files step: every entry of the install archive's work folder dispatched by name to a copy, an installer, a registry merge or version values.
#pragma once

#include <string>
#include <vector>

bool DeployInstallFiles();
