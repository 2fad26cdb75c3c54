#include "archive/folder_tree.h"

#include <windows.h>
#include <direct.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "framework/file_io.h"
#include "framework/file_removal.h"
#include "framework/file_replacement.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/message_box.h"
#include "framework/parallel.h"
#include "framework/paths.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"

namespace {

constexpr size_t kCurrentDirBuffer = 260;
// Threads that copy files together. A copy spends most of its time waiting: on
// the flush, which waits for the disk, and under Wine on the server that opens,
// renames and closes the files of every thread in turn. The more copies wait
// at once, the more of them one commit of the file system takes.
constexpr size_t kCopyThreads = 8;

// Whether the plain file `destination` already holds the bytes of the source
// open as `in` (SameBytes: the sizes first, then the bytes); `in` is left at
// its start. Such a destination is not replaced: it keeps its time and
// attributes, so that its stamp and its record stay as they are.
bool AlreadyHolds(HANDLE in, const std::string& destination) {
  ScopedHandle held(CreateFileA(destination.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  const bool same = held && SameBytes(in, held.get());
  const LARGE_INTEGER start = {};
  SetFilePointerEx(in, start, nullptr, FILE_BEGIN);
  return same;
}

// Clears the way for a file to be moved over `destination`: a folder in its
// place is deleted, a link to a folder removed. A link to a file stays, to be
// replaced as a name, its target untouched.
bool MakeWayFor(const std::string& destination, PathKind destinationKind) {
  if (destinationKind == PathKind::kFolder) {
    DeleteTree(destination);
    return GetPathKind(destination) == PathKind::kMissing;
  }
  if (destinationKind == PathKind::kLink) return !IsFolderLink(destination) || RemoveLink(destination);
  return true;
}

// How a move treats the destination's read-only attribute: a file's is cleared
// first and put back when the move fails; a link's attributes are its
// target's, so they are left alone.
ReadOnlyDestination ReadOnlyOf(PathKind destinationKind) {
  return destinationKind == PathKind::kFile ? ReadOnlyDestination::kMadeWritable
                                            : ReadOnlyDestination::kAsTheRenameDecides;
}

// Moves the complete file open as `file` (beside the destination) over
// `destination` in one step, renamed through its handle, once the way is made
// (MakeWayFor).
bool MakeWayAndRename(HANDLE file, const std::string& destination, PathKind destinationKind) {
  return MakeWayFor(destination, destinationKind) &&
         RenameOpenFileReplacing(file, destination, ReadOnlyOf(destinationKind));
}

// The new file is written beside the destination under a temporary name, every
// write and the flush checked, and only then moved over it, through its still
// open handle (under Wine that spares a second open and close of the file, each
// a request to the server that every thread waits on); then the close is
// checked. On any failure before the move the temporary file goes and the
// destination is as it was; a close that fails after the move leaves the new
// file, complete and flushed, in place, and the copy counts as failed. With
// `resolvedSource`, where the source must resolve to, a source that resolves
// elsewhere (a link) is not copied and the copy fails. A plain file at the
// destination that already holds the source's bytes is left as it is.
bool CopyFileReplacing(const std::string& source, const std::string& destination,
                  PathKind destinationKind, const std::string& resolvedSource = std::string()) {
  ScopedHandle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in) return false;
  if (!resolvedSource.empty() && !EqualsNoCase(ResolvedPathOf(in.get()), resolvedSource)) {
    return false;
  }
  if (destinationKind == PathKind::kFile && AlreadyHolds(in.get(), destination)) return true;
  return ReplaceFileContent(
             destination, [&in](HANDLE out) { return CopyBytes(in.get(), out); },
             [&] { return MakeWayFor(destination, destinationKind); }, ReadOnlyOf(destinationKind)) ==
         Replacement::kDone;
}

// Attributes a newly made file has; a source file with any other is copied.
constexpr DWORD kNewFileAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;

enum class Taken { kTaken, kFailed, kNotTaken };

// Puts the plain file `source`, whose attributes are `attributes` and which
// must resolve to `resolvedSource`, itself in the place of `destination`: its
// bytes flushed, its times made those of a new file, and then renamed over the
// destination in one step, as a copy's temporary file is. kNotTaken when it
// cannot be (a link, another volume, held open, a destination that will not
// go): the source is then still at its name with the same bytes, and the caller
// copies it. kFailed when it is in place but its close failed.
Taken TakeFileReplacing(const std::string& source, const std::string& destination,
                   PathKind destinationKind, const std::string& resolvedSource,
                   DWORD attributes) {
  if ((attributes & ~kNewFileAttributes) != 0 || resolvedSource.empty()) return Taken::kNotTaken;
  ScopedHandle file(CreateFileA(source.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || !EqualsNoCase(ResolvedPathOf(file.get()), resolvedSource)) return Taken::kNotTaken;
  FILE_BASIC_INFO basic = {};
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  basic.CreationTime.LowPart = now.dwLowDateTime;
  basic.CreationTime.HighPart = static_cast<LONG>(now.dwHighDateTime);
  basic.LastAccessTime = basic.LastWriteTime = basic.CreationTime;
  if (!FlushFileBuffers(file.get()) ||
      !SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof(basic)) ||
      !MakeWayAndRename(file.get(), destination, destinationKind)) {
    return Taken::kNotTaken;
  }
  return CloseHandle(file.release()) ? Taken::kTaken : Taken::kFailed;
}

// Whether the plain file `destination` already holds the bytes of the plain
// file `source`, which resolves to `resolvedSource` (AlreadyHolds).
bool AlreadyHoldsFile(const std::string& source, const std::string& destination,
                      const std::string& resolvedSource) {
  ScopedHandle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  return in && EqualsNoCase(ResolvedPathOf(in.get()), resolvedSource) &&
         AlreadyHolds(in.get(), destination);
}

// Puts the plain file `source` in the place of `destination`: taken when
// `take` allows it and it can be (TakeFileReplacing), else copied (CopyFileReplacing).
// A destination that already holds its bytes is left as it is, and the source
// stays where it is.
bool TakeOrCopyFile(const std::string& source, const std::string& destination,
                   PathKind destinationKind, const std::string& resolvedSource, bool take,
                   DWORD attributes) {
  if (take) {
    if (destinationKind == PathKind::kFile && !resolvedSource.empty() &&
        AlreadyHoldsFile(source, destination, resolvedSource)) {
      return true;
    }
    switch (TakeFileReplacing(source, destination, destinationKind, resolvedSource, attributes)) {
      case Taken::kTaken:
        return true;
      case Taken::kFailed:
        return false;
      case Taken::kNotTaken:
        // What stands at the destination now: a failed move may have removed
        // a folder there.
        destinationKind = GetPathKind(destination);
        break;
    }
  }
  return CopyFileReplacing(source, destination, destinationKind, resolvedSource);
}

// The kind of the entry `name` of `folder`, whose resolved path is
// `resolvedFolder`, from its attributes in a listing of the folder, as
// GetPathKind tells it: a plain file that resolves elsewhere is a link.
PathKind KindInFolder(const std::string& folder, const std::string& resolvedFolder,
                      const std::string& name, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
  const std::string resolved = ResolvedPath(JoinPath(folder, name));
  if (resolved.empty()) return PathKind::kFile;  // cannot be told: as GetPathKind
  return EqualsNoCase(resolved, JoinPath(resolvedFolder, name)) ? PathKind::kFile : PathKind::kLink;
}

bool CopyTreeTaking(const std::string& source, const std::string& destination, bool take);

// Makes the existing folder `destination` hold exactly what `source` holds:
// every entry of the source is copied (or, with `take`, taken) onto its
// namesake, then the entries the source does not have are deleted. A link in
// the source is not copied (the copy fails) and its namesake in the
// destination stays as it is.
bool FillFolder(const std::string& source, const std::string& destination, bool take) {
  // Both folders are read once: a plain file's kind, and the destination's
  // namesake, come from the listings and one look at where each resolves, not
  // from a look-up of every name (under Wine a missing name costs a read of
  // the whole folder).
  std::map<std::string, DWORD, NoCaseLess> present;
  for (FolderWalker walker(destination, "*.*"); walker.State() != WalkState::kEnded;
       walker.Next()) {
    present.emplace(walker.Name(), walker.Attributes());
  }
  const std::string resolvedSource = ResolvedPath(source);
  const std::string resolvedDestination = ResolvedPath(destination);
  if (take) take = SameAccessList(source, destination);
  bool copied = true;
  std::set<std::string, NoCaseLess> names;
  // Plain files whose namesake is missing, a file or a link are copied several
  // at a time once the walk is done; the rest (folders, links in the source, a
  // folder in a file's place) one by one as they come.
  struct FileCopy {
    std::string source, target, resolvedSource;
    PathKind kind;
    DWORD attributes;
  };
  std::vector<FileCopy> together;
  for (FolderWalker walker(source, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
    names.insert(walker.Name());
    const std::string target = JoinPath(destination, walker.Name());
    const bool plainFile =
        !(walker.Attributes() & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    if (plainFile && !resolvedSource.empty() && !resolvedDestination.empty()) {
      const auto namesake = present.find(walker.Name());
      const PathKind kind = namesake == present.end()
                                ? PathKind::kMissing
                                : KindInFolder(destination, resolvedDestination,
                                               namesake->first, namesake->second);
      FileCopy copy = {walker.FullPath(), target, JoinPath(resolvedSource, walker.Name()), kind,
                       walker.Attributes()};
      if (kind != PathKind::kFolder) {
        together.push_back(std::move(copy));
        continue;
      }
      if (!TakeOrCopyFile(copy.source, copy.target, copy.kind, copy.resolvedSource, take,
                         copy.attributes)) {
        copied = false;
      }
    } else if (!CopyTreeTaking(walker.FullPath(), target, take)) {
      copied = false;
    }
  }
  std::vector<char> failed(together.size(), 0);
  ForEachTogether(together.size(), kCopyThreads, [&](size_t i) {
    const FileCopy& c = together[i];
    if (!TakeOrCopyFile(c.source, c.target, c.kind, c.resolvedSource, take, c.attributes)) {
      failed[i] = 1;
    }
  });
  // A file that failed beside others is tried once more alone: on a disk that
  // is nearly full, the others' temporary files may have taken the room it
  // needed for a moment.
  for (size_t i = 0; i < together.size() && together.size() > 1; ++i) {
    const FileCopy& c = together[i];
    if (failed[i] && TakeOrCopyFile(c.source, c.target, GetPathKind(c.target), c.resolvedSource,
                                   take, c.attributes)) {
      failed[i] = 0;
    }
  }
  for (char f : failed) copied = copied && !f;
  std::vector<std::string> extras;
  for (const auto& entry : present) {
    if (names.count(entry.first) == 0) extras.push_back(JoinPath(destination, entry.first));
  }
  for (const std::string& extra : extras) {
    DeleteTree(extra);
    if (GetPathKind(extra) != PathKind::kMissing) copied = false;
  }
  return copied;
}

// A folder source. An existing folder is updated in place, file by file; a
// file or a link in the folder's place stays until the new tree, built beside
// it, is complete.
bool CopyFolderReplacing(const std::string& source, const std::string& destination,
                    PathKind destinationKind, bool take) {
  switch (destinationKind) {
    case PathKind::kMissing:
      if (!CreateDirectoryA(destination.c_str(), nullptr)) return false;
      return FillFolder(source, destination, take);
    case PathKind::kFolder:
      return FillFolder(source, destination, take);
    default: {
      const std::string temp = CreateTempFolderBeside(destination);
      if (temp.empty()) return false;
      if (FillFolder(source, temp, take) && ForceRemoveFile(destination) &&
          MoveFileExA(temp.c_str(), destination.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
      }
      RemoveKeepingCurrentFolder(temp);
      return false;
    }
  }
}

}  // namespace

void DeleteTree(const std::string& path) {
  switch (GetPathKind(path)) {
    case PathKind::kFile:
      if (ClearReadOnly(path)) DeleteFileA(path.c_str());
      return;
    case PathKind::kLink:
      // A leaf: the link goes, never what it points to.
      if (!RemoveLink(path) && IsFolderLink(path)) {
        ShowMessageBox("Fail to delete directory " + path);
      }
      return;
    case PathKind::kFolder: {
      for (FolderWalker walker(path, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
        DeleteTree(walker.FullPath());
      }
      char current[kCurrentDirBuffer] = {};
      if (_getcwd(current, sizeof(current)) != nullptr && EqualsNoCase(current, path)) {
        _chdir(ParentFolder(path).c_str());
      }
      if (_rmdir(path.c_str()) != 0) ShowMessageBox("Fail to delete directory " + path);
      return;
    }
    default:
      return;
  }
}

namespace {

bool CopyTreeTaking(const std::string& source, const std::string& destination, bool take) {
  if (destination.empty()) return false;
  switch (GetPathKind(source)) {
    case PathKind::kFile:
      return CopyFileReplacing(source, destination, GetPathKind(destination));
    case PathKind::kFolder:
      return CopyFolderReplacing(source, destination, GetPathKind(destination), take);
    default:
      return false;
  }
}

}  // namespace

bool CopyTree(const std::string& source, const std::string& destination) {
  return CopyTreeTaking(source, destination, false);
}

std::vector<bool> CopyTreesTogether(const std::vector<TreeCopy>& copies, bool takeFiles) {
  // Where each source folder resolves to, and whether a file may be taken from
  // it into the destination's folder, looked at once per pair of folders.
  struct FolderPair {
    std::string resolvedSource;
    bool take;
  };
  std::map<std::pair<std::string, std::string>, FolderPair> folders;
  if (takeFiles) {
    for (const TreeCopy& c : copies) {
      const auto key = std::make_pair(ParentFolder(c.source), ParentFolder(c.destination));
      if (key.first.empty() || folders.count(key) != 0) continue;
      const std::string resolved = ResolvedPath(key.first);
      folders.emplace(key, FolderPair{resolved, !resolved.empty() &&
                                                    SameAccessList(key.first, key.second)});
    }
  }
  // Plain files onto a missing name, a file or a link several at a time; the
  // rest (folders, whose files are copied together in turn, and a folder in a
  // file's place, which goes first) one by one afterwards.
  enum : char { kFailed, kCopied, kLater };
  std::vector<char> copied(copies.size(), kFailed);
  ForEachTogether(copies.size(), kCopyThreads, [&](size_t i) {
    const TreeCopy& c = copies[i];
    if (c.destination.empty() || GetPathKind(c.source) != PathKind::kFile) {
      copied[i] = kLater;
      return;
    }
    const PathKind kind = GetPathKind(c.destination);
    if (kind == PathKind::kFolder) {
      copied[i] = kLater;
      return;
    }
    bool done;
    const auto folder = folders.find(std::make_pair(ParentFolder(c.source), ParentFolder(c.destination)));
    if (folder != folders.end() && folder->second.take) {
      const std::string resolvedSource =
          folder->second.resolvedSource + c.source.substr(c.source.rfind('\\'));
      done = TakeOrCopyFile(c.source, c.destination, kind, resolvedSource, true,
                           GetFileAttributesA(c.source.c_str()));
    } else {
      done = CopyFileReplacing(c.source, c.destination, kind);
    }
    copied[i] = done ? kCopied : kFailed;
  });
  // A file that failed beside others is tried once more alone (see FillFolder).
  std::vector<bool> result(copies.size(), false);
  for (size_t i = 0; i < copies.size(); ++i) {
    if (copied[i] == kFailed && copies.size() > 1) copied[i] = kLater;
    result[i] = copied[i] == kLater
                    ? CopyTreeTaking(copies[i].source, copies[i].destination, takeFiles)
                    : copied[i] == kCopied;
  }
  return result;
}

int RemoveFolderTree(const std::string& path) {
  PathKind kind = GetPathKind(path);
  if (kind == PathKind::kMissing) return -1;
  if (kind != PathKind::kFolder) return ForceRemoveFile(path) ? 1 : 0;
  const std::string fullPath = LongFullPath(path);
  // Out of the tree first: a folder that is this process's current folder
  // cannot go.
  _chdir(ParentFolder(fullPath).c_str());
  RemoveFolderContents(fullPath);
  _rmdir(fullPath.c_str());
  return 0;
}
