// The upgrade of the Trilogy runtime components: their folders read from the
// registry, the six copy steps (old files unregistered, new ones copied and
// queued), then one registration pass over the queue.
#pragma once

#include <vector>

#include "archive/folder_tree.h"

// Runs the whole upgrade; every call runs all six steps, whatever the package
// holds (a component without its archive only prints its START and END lines).
void UpgradeTrilogyRuntime();

// The copies the six steps would make now, in the upgrade's order, with the
// folders it would read: every entry of each component's work folder onto its
// namesake in the component's folder, for the folders TrilogyFolderUsable
// would accept. Each is copied as a file only (a sub-folder fails and changes
// nothing). Reads only: TrilogyFolders is not set.
std::vector<TreeCopy> TrilogyRuntimeCopies();
