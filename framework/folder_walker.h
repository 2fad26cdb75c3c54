// The folder walker: the entries of one folder, one at a time, in the order the
// file system reports them (hidden and system entries included), without "."
// and "..".
#pragma once

#include <windows.h>

#include <string>

#include "framework/scoped_handles.h"

enum class WalkState {
  kEnded,  // no current entry: the walk is over and the search is closed
  kLast,   // the current entry is valid and is the last one
  kMore,   // the current entry is valid and more may follow
};

// Callers loop while State() is not kEnded, reading Name() and FullPath(), then
// calling Next(). The directory search is open while the state is not kEnded.
class FolderWalker {
 public:
  // Searches folder + "\" + mask; an empty mask stands for "*.*". An empty
  // folder has no entries (it never stands for the root of the current drive).
  explicit FolderWalker(const std::string& folder, const std::string& mask = std::string());
  FolderWalker(const FolderWalker&) = delete;
  FolderWalker& operator=(const FolderWalker&) = delete;

  void Next();
  void Close();

  WalkState State() const { return state_; }
  // The current entry's name, without folder.
  const std::string& Name() const { return name_; }
  // The folder, a backslash and the name.
  const std::string& FullPath() const { return fullPath_; }
  // The current entry's attributes as the directory search reported them.
  DWORD Attributes() const { return attributes_; }

 private:
  void Advance();

  std::string folder_;
  std::string name_;
  std::string fullPath_;
  DWORD attributes_ = 0;
  WalkState state_ = WalkState::kEnded;
  ScopedFind search_;
  WIN32_FIND_DATAA ahead_ = {};  // the entry the next Advance() takes
  bool haveAhead_ = false;
};
