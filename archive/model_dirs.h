// Model folders: the product models unzipped into their folders below HomeDir\config, and the folders of product lines that are gone.
#pragma once

#include <string>
#include <vector>

void DeployModelFiles();
// Fills the list with the model folders to delete at the end of the run.
void ListObsoleteModelDirs(std::vector<std::string>& folders);
