// Model folders: the product models unzipped into their folders below
// HomeDir\config, one folder per product line, and the folders of product lines
// that are gone.
#pragma once

#include <string>
#include <vector>

#include "archive/folder_tree.h"

// ModelDirTable, ObsoleteModelDirTable and the rule that finds an archive's row.
#include "archive/package_contract.h"

// HomeDir\config.
std::string GetConfigDir();

// The model folder for a model archive's file name: GetConfigDir() + "\" + the
// folder of the row FindModelDirRow finds. Empty when no row matches.
std::string GetModelDirForArchive(const std::string& fileName);

// Empties the list, then appends GetConfigDir() + "\" + folder for every row of
// ObsoleteModelDirTable, in table order.
void ListObsoleteModelDirs(std::vector<std::string>& folders);

// The installation step: every entry of ModelWorkDir counts as a model archive
// and is extracted into its model folder (created when missing, not emptied),
// then recorded in category C by its tag value. An entry that matches no row is
// traced and passed over; one that does not extract is traced "Unable pkunzip
// %s to %s", counts as a failure of the run, is not recorded and ends the step
// there, without a console line; a model folder made for it that stayed empty
// is removed again. Otherwise the step ends with the console line
// "Copied model files.".
void DeployModelFiles();

// The extractions the step would make now, in its order: each entry of
// ModelWorkDir that has a model folder (GetModelDirForArchive) as the source,
// that folder as the destination. Reads only.
std::vector<TreeCopy> ModelArchiveExtractions();
