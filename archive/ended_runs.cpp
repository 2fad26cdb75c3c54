#include "archive/ended_runs.h"

#include <windows.h>

#include <cctype>

#include "archive/folder_tree.h"
#include "archive/work_dirs.h"
#include "deploy/text_lines.h"
#include "env/folder_values.h"
#include "env/home_dir.h"
#include "framework/app_framework.h"
#include "framework/file_removal.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/paths.h"
#include "framework/strings.h"
#include "framework/temp_names.h"
#include "trace/install_trace.h"

namespace {

// A run notes a few dozen folders; a larger list is none of ours.
constexpr long long kMaxFolderList = 1024 * 1024;

// True when `folder` (a full path), or a folder on its way that is longer than
// its first `kept` characters, is a link, or is missing or no folder.
bool LinkOnTheWay(const std::string& folder, size_t kept = 3) {
  size_t next = folder.find('\\', kept > 0 ? kept : 1);
  for (;;) {
    const std::string part = next == std::string::npos ? folder : folder.substr(0, next);
    if (part.size() > kept && GetPathKind(part) != PathKind::kFolder) return true;
    if (next == std::string::npos) return false;
    next = folder.find('\\', next + 1);
  }
}

// Removes, in `folder` itself, the entries that IsLeftTemporaryName takes for
// `processId`'s; `folder` is a full path with no link on its way. The count of
// entries removed; `*kept` is raised for each that would not go (held open by
// another program). With `wouldRemove`, appends them there instead.
unsigned RemoveLeftTemporaryNames(const std::string& folder, unsigned long processId,
                                  std::vector<std::string>* wouldRemove, unsigned* kept) {
  std::vector<std::string> left;
  for (FolderWalker walker(folder, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
    if (walker.Attributes() & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (IsLeftTemporaryName(walker.Name(), processId)) left.push_back(walker.FullPath());
  }
  unsigned removed = 0;
  for (const std::string& path : left) {
    // A link (Wine shows a link to a file as a plain file) is nobody's temporary file.
    const PathKind kind = GetPathKind(path);
    if (wouldRemove != nullptr) {
      if (kind == PathKind::kFile || kind == PathKind::kFolder) wouldRemove->push_back(path);
      continue;
    }
    if (kind == PathKind::kFile) {
      if (ForceRemoveFile(path)) {
        ++removed;
      } else {
        ++*kept;
      }
    }
    if (kind == PathKind::kFolder) {
      RemoveFolderTree(path);
      if (GetPathKind(path) == PathKind::kMissing) {
        ++removed;
      } else {
        ++*kept;
      }
    }
  }
  return removed;
}

// Why a line of an ended run's list names no folder to clean: empty when it
// names one, a full path as NoteTemporaryFolder writes it, of a folder in
// `places`, reached without a link. `*gone` tells a full path at which nothing
// stands any more, which is passed over without a word.
std::string WhyPassedOver(const std::string& line, const TemporaryFolderPlaces& places,
                          bool* gone) {
  *gone = false;
  const std::string full = FullFolderPath(line);
  if (full.empty() || !EqualsNoCase(full, line) || !IsAbsolutePath(line)) {
    return "not a full path";
  }
  if (!PathExists(full)) {
    *gone = true;
    return "gone";
  }
  const std::string folder = LongFullPath(full);
  bool inPlaces = false;
  for (const std::string& tree : places.trees) {
    if (!tree.empty() && IsSameOrBelow(folder, LongFullPath(tree))) inPlaces = true;
  }
  for (const std::string& one : places.folders) {
    if (!one.empty() && EqualsNoCase(folder, LongFullPath(one))) inPlaces = true;
  }
  if (!inPlaces) return "not a folder the installation writes to";
  if (LinkOnTheWay(full)) return "a link or no folder on the way";
  return std::string();
}

// The process id a work root's name stands for; false for any other name.
bool WorkRootProcessId(const std::string& name, DWORD* processId) {
  if (name.size() != 8) return false;
  DWORD id = 0;
  for (char c : name) {
    int digit = isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                ? c - 'A' + 10
                                                        : -1;
    if (digit < 0) return false;
    id = id * 16 + static_cast<DWORD>(digit);
  }
  *processId = id;
  return true;
}

}  // namespace

void RemoveStaleWorkRoots(const TemporaryFolderPlaces& places,
                          std::vector<std::string>* wouldRemove) {
  if (GetHomeDir().empty()) return;
  const std::string parent = GetHomeDir("\\Temp\\" + ProgramBaseName());
  if (GetPathKind(parent) == PathKind::kMissing) return;
  // A link on the way is a leaf: what it points to is not ours to clean.
  // (HomeDir\Temp and the program's folder in it; the home folder is the
  // installation's own.)
  if (LinkOnTheWay(parent, GetHomeDir().size())) {
    if (wouldRemove == nullptr) {
      WriteTrace("Work folders of earlier runs not removed: a link on the way to " + parent);
    }
    return;
  }
  struct StaleRoot {
    std::string folder;
    DWORD processId;
  };
  std::vector<StaleRoot> stale;
  for (FolderWalker walker(parent); walker.State() != WalkState::kEnded; walker.Next()) {
    DWORD processId = 0;
    if (!WorkRootProcessId(walker.Name(), &processId)) continue;
    // Only a root this run has formed is in use; every other one, whatever
    // process has its id now, was left by a run that ended.
    if (!WorkRoot.empty() && EqualsNoCase(walker.FullPath(), WorkRoot)) continue;
    DWORD attributes = GetFileAttributesA(walker.FullPath().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    stale.push_back({walker.FullPath(), processId});
  }
  // Removing a folder tree moves the current folder; the run's programs (the
  // price-list loader) are looked for in the folder the run was started in.
  char current[MAX_PATH + 1] = {};
  const DWORD currentLength = GetCurrentDirectoryA(sizeof(current), current);
  const bool haveCurrent = currentLength > 0 && currentLength <= MAX_PATH;
  for (const StaleRoot& root : stale) {
    // First what that run left elsewhere: its list stays until the folder goes,
    // so a run killed here does the same again.
    const std::string listFile = JoinPath(root.folder, kTemporaryFolderList);
    std::vector<std::string> folders;
    ReadTextLines(listFile, folders, kMaxFolderList, nullptr);
    unsigned kept = 0;
    for (const std::string& folder : folders) {
      if (folder.empty()) continue;
      bool gone = false;
      const std::string why = WhyPassedOver(folder, places, &gone);
      if (gone) continue;  // a folder that has gone since holds nothing to remove
      if (!why.empty()) {
        if (wouldRemove == nullptr) {
          WriteTrace(Format("Listed folder of an earlier run passed over, %s: %s", why.c_str(),
                            folder.c_str()));
        }
        continue;
      }
      const unsigned removed = RemoveLeftTemporaryNames(folder, root.processId, wouldRemove, &kept);
      if (removed > 0) {
        WriteTrace(Format("Removed %u temporary file(s) of an earlier run in %s", removed,
                          folder.c_str()));
      }
    }
    if (wouldRemove != nullptr) continue;
    if (kept > 0) {
      // The list stays, alone in its root, so that a later run removes what
      // is held now; everything else of the root goes.
      for (FolderWalker walker(root.folder, "*.*"); walker.State() != WalkState::kEnded;
           walker.Next()) {
        if (!EqualsNoCase(walker.FullPath(), listFile)) RemoveFolderTree(walker.FullPath());
      }
      WriteTrace(Format("Work folder of an earlier run kept with its list, %u temporary file(s) "
                        "in use: %s", kept, root.folder.c_str()));
      continue;
    }
    RemoveFolderTree(root.folder);
    WriteTrace("Removed work folder of an earlier run: " + root.folder);
  }
  if (wouldRemove != nullptr) {
    for (const StaleRoot& root : stale) wouldRemove->push_back(root.folder);
    return;
  }
  if (haveCurrent && !stale.empty()) SetCurrentDirectoryA(current);
}
