#include "archive/folder_tree.h"

void DeleteTree(const std::string&) {}
bool CopyTree(const std::string&, const std::string&) { return false; }
