// Folder tree operations: delete a file or a folder tree, copy one onto a destination that is deleted first, and the folder walker beneath them.
#pragma once

#include <string>
#include <vector>

// Deletes a file or a folder with everything below it.
void DeleteTree(const std::string& path);
// Deletes destination, then copies source onto it. True when all was copied.
bool CopyTree(const std::string& source, const std::string& destination);
