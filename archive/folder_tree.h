// Folder tree operations: delete a file or a folder tree, copy one onto a
// destination that is deleted first, and the folder walker beneath them.
#pragma once

#include <windows.h>

#include <string>

#include "framework/scoped_handles.h"

// Enumerates the entries of one folder in the order the file system reports
// them (hidden and system entries included), without "." and "..".
// State: 0 = no current entry (the walk is over); -1 = the current entry is the
// last one; any other value = the current entry is valid and more may follow.
// The directory search is open while the state is not 0.
class FolderWalker {
 public:
  // An empty mask stands for "*.*".
  explicit FolderWalker(const std::string& folder, const std::string& mask = std::string());
  FolderWalker(const FolderWalker&) = delete;
  FolderWalker& operator=(const FolderWalker&) = delete;

  void Next();
  void Close();

  int State() const { return state_; }
  const std::string& Name() const { return name_; }
  const std::string& FullPath() const { return fullPath_; }

 private:
  void Advance();

  std::string folder_;
  std::string name_;
  std::string fullPath_;
  int state_ = 0;
  ScopedFind search_;
  WIN32_FIND_DATAA ahead_ = {};  // the entry the next Advance() takes
  bool haveAhead_ = false;
};

// 0 = missing, empty or not describable; 1 = file; 2 = folder.
int GetPathKind(const std::string& path);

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
