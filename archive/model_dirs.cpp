#include "archive/model_dirs.h"

void DeployModelFiles() {}
void ListObsoleteModelDirs(std::vector<std::string>& folders) { folders.clear(); }
