// The package as the package builder shows it: where the install-files step
// puts each entry of install.zip and what it does with it, the model folder of
// a model archive, both in the words of the build plan and the check, and the
// names that cannot travel in a package. The tables themselves are the
// installer's (archive/package_contract.h). Portable (no Windows headers).
#pragma once

#include <string>

#include "archive/package_contract.h"

// The path the row copies the entry named `name` (its spelling as found) to,
// beginning "HomeDir\" or "<Windows>\System32\"; empty for rows that do not copy.
std::string InstallRowDestination(const InstallRow& row, const std::string& name);
// Where the row puts the entry named `name`: its destination, or a text saying
// what is done instead of a copy or beside it.
std::string InstallRowUse(const InstallRow& row, const std::string& name);

// The model folder (below HomeDir\config) that a model archive's file name goes
// to, as the installer decides it (FindModelDirRow). Empty when no model folder
// takes it.
std::string ModelFolderForArchive(const std::string& fileName);

// Why a staged name cannot travel in a package, or empty when it can: not plain
// printable ASCII (the installer reads names in the ANSI code page), or a name
// Windows cannot hold or that would leave the destination. `zipName` is the
// name as stored ('/' between folders).
std::string NameProblem(const std::string& zipName);
