// Folder tree operations: delete a file or a folder tree, copy one onto a
// destination that is deleted first, and the silent removal of the run's
// temporary folder. They walk folders with FolderWalker and look at paths with
// GetPathKind (framework/).
#pragma once

#include <string>

// Deletes a file or a folder with everything below it. An empty or missing path
// is passed over. A folder that will not go is reported with the message
// "Fail to delete directory <path>".
void DeleteTree(const std::string& path);

// Deletes destination, then copies source (a file or a folder tree) onto it
// through one 256-byte block. True when everything was copied; false when the
// destination is empty, the source is missing, or any open, read, write or
// folder creation failed (a file that failed half-way is removed again).
bool CopyTree(const std::string& source, const std::string& destination);

// Removes a file, clearing its read-only bit first. True when it is gone.
bool ForceRemoveFile(const std::string& path);

// Silent removal of a file or folder tree. -1 when the path is empty or cannot
// be described; for a file 1 when removed, else 0; 0 for a folder. Leaves the
// current folder at the removed folder's parent.
int RemoveFolderTree(const std::string& path);
