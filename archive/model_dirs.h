// Model folders: the product models unzipped into their folders below
// HomeDir\config, one folder per product line, and the folders of product lines
// that are gone.
#pragma once

#include <string>
#include <vector>

// One row of a model table: a model archive's name and the folder it goes to.
struct ModelDirRow {
  const char* archive;
  const char* folder;
};

// The current product lines (22 rows) and the obsolete ones (35 rows). No
// folder name is in both tables.
extern const ModelDirRow ModelDirTable[22];
extern const ModelDirRow ObsoleteModelDirTable[35];

// HomeDir\config.
std::string GetConfigDir();

// The model folder for a model archive's file name: the part before the first
// "." with one final digit 1-9 dropped, plus ".ZIP", compared with the archive
// names of ModelDirTable ignoring ASCII case. Empty when no row matches.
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
