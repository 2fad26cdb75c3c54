// Folder tree operations: delete a file or a folder tree, copy one onto a
// destination without losing what stood there, several copies together, and the
// silent removal of a folder tree. They walk folders with FolderWalker, look at
// paths with GetPathKind and replace and remove files with the file routines of
// framework/.
//
// Links (symbolic links and junctions, to files or to folders) are leaves: the
// routines remove or replace the link itself, and never descend into it, write
// through it or touch what it points to. Under Wine, which follows a link to a
// folder on every removal, such a link cannot be removed by a Windows program:
// it stays, and so does the folder that holds it.
#pragma once

#include <string>
#include <vector>

// Deletes a file or a folder with everything below it. An empty or missing path
// is passed over. A folder (or a link to one) that will not go is reported with
// the message "Fail to delete directory <path>".
void DeleteTree(const std::string& path);

// Copies source (a file or a folder tree) onto destination, never losing what
// stood there. A file is written beside the destination under a temporary name
// ("~qel<process id><counter>.tmp", created new), every write and its flush to
// the disk checked, and then moved over the destination in one step (renamed
// through its open handle, then closed); a read-only destination is replaced
// too. A folder source updates an existing destination folder in place, its
// files several at a time, each replaced that way, and then deletes the entries the
// source does not have, so that the destination ends as an exact copy; a file
// standing where the folder goes stays until the new tree, built beside it, is
// complete. A link at the destination is replaced as a name, what it points to
// untouched; a link in the source is not copied, and counts as a failure. A
// plain file at a file's destination that already holds its bytes (told by the
// sizes first, then by the bytes) is left as it is, its time and attributes
// too: the copy changes nothing there. True
// only when everything was copied. On a failure (the source missing, an empty
// destination, a file that cannot be read or written, a full disk, a
// destination held open) the part that failed keeps its old contents and no
// temporary file is left.
bool CopyTree(const std::string& source, const std::string& destination);

struct TreeCopy {
  std::string source, destination;
};

// CopyTree for each of `copies`, whose destinations are distinct and none
// below another's, several plain files at a time; in the order of `copies`,
// whether each was copied.
//
// With takeFiles, for sources that nothing reads again (a work folder's): a
// plain file whose attributes are those of a new file, and whose folder has the
// same access list as the folder it goes to, is not copied but taken: flushed,
// given the times of a new file and renamed over its destination in one step,
// so that the destination holds what a copy would hold and the source no longer
// has it. Where that cannot be (another volume, a link, a file held open), the
// file is copied. A destination that already holds a file's bytes is left as
// CopyTree leaves it, and the file stays in its source.
std::vector<bool> CopyTreesTogether(const std::vector<TreeCopy>& copies, bool takeFiles = false);

// Silent removal of a file or folder tree. -1 when the path is empty or cannot
// be described; for a file or a link 1 when removed, else 0; 0 for a folder. Leaves the
// current folder at the removed folder's parent.
int RemoveFolderTree(const std::string& path);
