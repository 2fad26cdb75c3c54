// The package as the package builder shows it: where the install-files step
// puts each entry of install.zip and what it does with it, the model folder of
// a model archive, both in the words of the build plan and the check, and the
// rule of the names a package can carry. The tables themselves are the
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

// The rule of every member name of a package made for the ANSI code page
// `codePage`, in the staging tree, in the archives qel_pack writes and in the
// ready-made archives it carries (zipNameUse, the installer's unzip library's):
// why the installer would not write it under that very name, or empty when it
// would. `name` is as stored ('/' between folders), `markedUtf8` the member's
// UTF-8 flag.
std::string NameProblem(const std::string& name, bool markedUtf8, unsigned codePage);

// The same for a name of the staging tree, given in UTF-8: its bytes in the
// code page must be a name the rule takes. *stored gets them when they are.
std::string StagedNameProblem(const std::string& utf8Name, unsigned codePage, std::string* stored);

// A stored name for the console, in UTF-8: as the installer's machine reads it
// (a byte the code page defines no character for as \xNN), or as it stands when
// its maker stored it in UTF-8.
std::string NameShown(const std::string& name, unsigned codePage);
