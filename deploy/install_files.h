// The install-files step: every entry of the install archive's work folder
// dispatched by name to a copy, an installer, a registry merge or version values,
// followed by the closing registrations.
#pragma once

#include <string>
#include <vector>

#include "archive/folder_tree.h"

// Walks InstallWorkDir once and deals with every entry the dispatch table names;
// then runs FinishInstallFiles and prints "Copied install files.". Always true.
// The version values go to HKLM \Software\QelConfigurator\CfgApp\Version, a
// fixed key, not one built from the application's profile key.
bool DeployInstallFiles();

// The common deploy action: replaces the destination by a copy of source (a
// file or a folder tree; DeployCopy, which replaces a read-only destination
// too) and, when that copy succeeded, records the entry in category I. Traces
// the outcome. True when copied.
bool DeployEntry(const std::string& name, const std::string& source,
                 const std::string& destination);

// Where the version values go: HKLM \Software\QelConfigurator\CfgApp\Version.
extern const char kVersionKeyPath[];
// A "Version" key of a version file as the step reads it (cut to its buffer);
// empty when the file has none, and then nothing is written.
std::string VersionValueOf(const std::string& versionFile, const char* iniKey);

// The copies the step would make now, in its walk's order: for each entry of
// InstallWorkDir that a copying row takes, the entry and where the row puts it
// (the destination DispatchEntry copies it to). Reads only.
std::vector<TreeCopy> InstallFileCopies();
