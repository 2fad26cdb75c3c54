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

// Copies source (a file or a folder tree) onto destination, never losing what
// stood there. A file is written beside the destination under a temporary name
// ("~qel<process id><counter>.tmp", created new), every write and the close
// checked, and then moved over the destination in one step; a read-only
// destination is replaced too. A folder source updates an existing destination
// folder in place, each file replaced that way, and then deletes the entries the
// source does not have, so that the destination ends as an exact copy; a file
// standing where the folder goes stays until the new tree, built beside it, is
// complete. True only when everything was copied. On a failure (the source
// missing, an empty destination, a file that cannot be read or written, a full
// disk, a destination held open) the part that failed keeps its old contents
// and no temporary file is left.
bool CopyTree(const std::string& source, const std::string& destination);

// Removes a file, clearing its read-only bit first. True when it is gone.
bool ForceRemoveFile(const std::string& path);

// Silent removal of a file or folder tree. -1 when the path is empty or cannot
// be described; for a file 1 when removed, else 0; 0 for a folder. Leaves the
// current folder at the removed folder's parent.
int RemoveFolderTree(const std::string& path);
