/*
 * Walks a folder's entries while reading one entry ahead, which is how it can tell that the
 * current entry is the last. The constructor already stands on the first entry, so callers check
 * State() before they call Next().
 */
#include "framework/folder_walker.h"

namespace {

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

FolderWalker::FolderWalker(const std::string& folder, const std::string& mask) : folder_(folder) {
  // "\*.*" would search the root of the current drive.
  if (folder.empty()) return;
  std::string pattern = folder + "\\" + (mask.empty() ? std::string("*.*") : mask);
  search_.reset(FindFirstFileA(pattern.c_str(), &ahead_));
  haveAhead_ = search_.valid();
  state_ = WalkState::kMore;
  Advance();
}

void FolderWalker::Advance() {
  for (;;) {
    if (!haveAhead_) {
      // Also reached from kMore, when only dot entries were left.
      Close();
      return;
    }
    // Copied first, because FindNextFileA overwrites ahead_.
    WIN32_FIND_DATAA current = ahead_;
    haveAhead_ = FindNextFileA(search_.get(), &ahead_) != 0;
    if (IsDotEntry(current.cFileName)) continue;
    name_ = current.cFileName;
    fullPath_ = folder_ + "\\" + name_;
    attributes_ = current.dwFileAttributes;
    state_ = haveAhead_ ? WalkState::kMore : WalkState::kLast;
    return;
  }
}

void FolderWalker::Next() {
  if (state_ == WalkState::kEnded) return;
  if (state_ == WalkState::kLast) {
    Close();
    return;
  }
  Advance();
}

// The name and path of the last entry stay as they were, so only State() tells that the walk is
// over.
void FolderWalker::Close() {
  search_.reset();
  haveAhead_ = false;
  state_ = WalkState::kEnded;
}
