// The upgrade of the Trilogy runtime components: their folders read from the
// registry, the six copy steps (old files unregistered, new ones copied and
// queued), then one registration pass over the queue.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/folder_tree.h"

struct TrilogyComponent;

// Runs the whole upgrade; every call runs all six steps, whatever the package
// holds (a component without its archive only prints its START and END lines).
void UpgradeTrilogyRuntime();

// The copies the six steps would make now, in the upgrade's order, with the
// folders it would read: every entry of each component's work folder onto its
// namesake in the component's folder, for the folders TrilogyFolderUsable
// would accept. Each is copied as a file only (a sub-folder fails and changes
// nothing). Reads only: TrilogyFolders is not set.
std::vector<TreeCopy> TrilogyRuntimeCopies();

// Each entry the six steps would take now, in the upgrade's order: the
// component, the entry's name and where it is in the work folder, and its
// namesake in the component's folder (for the folders TrilogyFolderUsable
// would accept). Reads only, as TrilogyRuntimeCopies.
using TrilogyEntryVisit = std::function<void(const TrilogyComponent& component, const std::string& name,
                                             const std::string& source, const std::string& destination)>;
void ForEachTrilogyRuntimeEntry(const TrilogyEntryVisit& visit);
