#include "archive/folder_tree.h"

#include <windows.h>
#include <aclapi.h>
#include <direct.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/file_replacement.h"
#include "archive/work_dirs.h"
#include "framework/file_io.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/message_box.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"

namespace {

constexpr DWORD kCopyBuffer = 64 * 1024;
constexpr size_t kCurrentDirBuffer = 260;
// Threads that remove a folder's files together.
constexpr size_t kRemoveThreads = 4;
// Threads that copy files together. A copy spends most of its time waiting: on
// the flush, which waits for the disk, and under Wine on the server that opens,
// renames and closes the files of every thread in turn. The more copies wait
// at once, the more of them one commit of the file system takes.
constexpr size_t kCopyThreads = 8;

// Calls job(0) ... job(count - 1), up to `threads` at a time. Most of
// what copying or removing a file costs is the system's work for that file, and
// it overlaps: under Wine 10,000 files were removed in 4.0 s on one thread, 2.0 s
// on two and 1.3 s on four.
// A job that throws ends the work; the first exception is thrown again here
// once every thread is done.
void ForEachTogether(size_t count, size_t threads, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next(0);
  std::mutex failureLock;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (size_t i = next++; i < count; i = next++) job(i);
    } catch (...) {
      next = count;
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  const size_t helperCount = std::min<size_t>(threads - 1, count / 2);
  for (size_t t = 0; t < helperCount; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers, or none: the work is the same
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Clears the read-only bit of an existing file; false when its attributes
// cannot be read or written back.
bool ClearReadOnly(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  return SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

// Removes a link itself, never what it points to. Where the system opens a link
// itself when asked to (FILE_FLAG_OPEN_REPARSE_POINT), the link is deleted
// through such a handle once the handle shows the reparse point. Wine opens the
// target instead, and a removal by name (DeleteFile, RemoveDirectory, a move)
// acts on the target; there a link to a file is first replaced, in one step, by
// an empty file of our own, which then goes, and a link to a folder stays.
bool RemoveLink(const std::string& path) {
  {
    ScopedHandle link(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (link &&
        GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &tag, sizeof(tag)) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      FILE_DISPOSITION_INFO disposition = {TRUE};
      return SetFileInformationByHandle(link.get(), FileDispositionInfo, &disposition,
                                        sizeof(disposition)) != 0;
    }
  }
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  std::string placeholder;
  {
    ScopedHandle file = CreateTempFileBeside(path, &placeholder);
    if (!file) return false;
  }
  if (!MoveFileExA(placeholder.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(placeholder.c_str());
    return false;
  }
  return DeleteFileA(path.c_str()) != 0;
}

// True when `path` names a link to a folder (or a folder junction).
bool IsFolderLink(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Every byte of `in` to `out`; false when a read or a write failed or wrote
// less than it was given.
bool CopyBytes(HANDLE in, HANDLE out) {
  std::vector<char> buffer(kCopyBuffer);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), kCopyBuffer, &got, nullptr)) return false;
    if (got == 0) return true;
    DWORD put = 0;
    if (!WriteFile(out, buffer.data(), got, &put, nullptr) || put != got) return false;
  }
}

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
                                            : ReadOnlyDestination::kLeft;
}

// Moves the complete file open as `file` (beside the destination) over
// `destination` in one step, renamed through its handle, once the way is made
// (MakeWayFor).
bool MoveOver(HANDLE file, const std::string& destination, PathKind destinationKind) {
  return MakeWayFor(destination, destinationKind) &&
         MoveOpenFileOver(file, destination, ReadOnlyOf(destinationKind));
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
bool CopyFileOver(const std::string& source, const std::string& destination,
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

// Whether a file taken from one folder into another is as a new file there: a
// file keeps its permissions when it is renamed, and a new file gets them from
// its folder, so the two folders must hold the same access list. False when
// either cannot be read.
bool SamePermissions(const std::string& a, const std::string& b) {
  auto accessList = [](const std::string& folder, std::string* bytes) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
      return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    const bool read = GetSecurityDescriptorControl(descriptor, &control, &revision) != 0;
    // No list at all (everyone may do anything) is not an empty list.
    bytes->assign(1, acl == nullptr ? 'n' : 'l');
    bytes->append(reinterpret_cast<const char*>(&control), sizeof(control));
    if (acl != nullptr) bytes->append(reinterpret_cast<const char*>(acl), acl->AclSize);
    LocalFree(descriptor);
    return read;
  };
  std::string first, second;
  return accessList(a, &first) && accessList(b, &second) && first == second;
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
Taken TakeFileOver(const std::string& source, const std::string& destination,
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
      !MoveOver(file.get(), destination, destinationKind)) {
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
// `take` allows it and it can be (TakeFileOver), else copied (CopyFileOver).
// A destination that already holds its bytes is left as it is, and the source
// stays where it is.
bool PlaceFileOver(const std::string& source, const std::string& destination,
                   PathKind destinationKind, const std::string& resolvedSource, bool take,
                   DWORD attributes) {
  if (take) {
    if (destinationKind == PathKind::kFile && !resolvedSource.empty() &&
        AlreadyHoldsFile(source, destination, resolvedSource)) {
      return true;
    }
    switch (TakeFileOver(source, destination, destinationKind, resolvedSource, attributes)) {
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
  return CopyFileOver(source, destination, destinationKind, resolvedSource);
}

// Removes a file, link or folder tree without a message and without moving the
// current folder; true when it is gone.
bool RemoveQuietly(const std::string& path) {
  PathKind kind = GetPathKind(path);
  if (kind == PathKind::kMissing) return true;
  if (kind != PathKind::kFolder) return ForceRemoveFile(path);
  for (FolderWalker walker(path, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
    RemoveQuietly(walker.FullPath());
  }
  return RemoveDirectoryA(path.c_str()) != 0;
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
  if (take) take = SamePermissions(source, destination);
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
      if (!PlaceFileOver(copy.source, copy.target, copy.kind, copy.resolvedSource, take,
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
    if (!PlaceFileOver(c.source, c.target, c.kind, c.resolvedSource, take, c.attributes)) {
      failed[i] = 1;
    }
  });
  // A file that failed beside others is tried once more alone: on a disk that
  // is nearly full, the others' temporary files may have taken the room it
  // needed for a moment.
  for (size_t i = 0; i < together.size() && together.size() > 1; ++i) {
    const FileCopy& c = together[i];
    if (failed[i] && PlaceFileOver(c.source, c.target, GetPathKind(c.target), c.resolvedSource,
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
bool CopyFolderOver(const std::string& source, const std::string& destination,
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
      RemoveQuietly(temp);
      return false;
    }
  }
}

// Removes the plain file `name` of `folder`, whose resolved path is
// `resolvedFolder`, through one handle: opened, told to be the file at its own
// name, its read-only bit cleared on the handle and deleted on close. False,
// and nothing done, when it is not that file (a link, which Wine shows as a
// plain file, resolves elsewhere) or cannot be opened: such an entry is the
// caller's to remove the slow way.
bool RemoveFileInFolder(const std::string& folder, const std::string& resolvedFolder,
                        const std::string& name, DWORD attributes) {
  const std::string path = JoinPath(folder, name);
  ScopedHandle file(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file || resolvedFolder.empty() ||
      !EqualsNoCase(ResolvedPathOf(file.get()), JoinPath(resolvedFolder, name))) {
    return false;
  }
  FILE_BASIC_INFO basic = {};
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) {
    const DWORD rest = attributes & ~FILE_ATTRIBUTE_READONLY;
    basic.FileAttributes = rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof(basic))) return true;
  }
  FILE_DISPOSITION_INFO disposition = {TRUE};
  if (!SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                  sizeof(disposition)) &&
      readOnly) {
    basic.FileAttributes = attributes;
    SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof(basic));
  }
  return true;
}

struct FolderEntry {
  std::string name;
  DWORD attributes;
};

// Removes the plain files `files` of `folder` several at a time. An entry that
// is no plain file at its own name goes afterwards, on this thread, as
// ForceRemoveFile removes it.
void RemoveFilesInFolder(const std::string& folder, const std::vector<FolderEntry>& files) {
  const std::string resolvedFolder = ResolvedPath(folder);
  std::vector<char> leftOver(files.size(), 0);
  ForEachTogether(files.size(), kRemoveThreads, [&](size_t i) {
    if (!RemoveFileInFolder(folder, resolvedFolder, files[i].name, files[i].attributes)) {
      leftOver[i] = 1;
    }
  });
  for (size_t i = 0; i < files.size(); ++i) {
    if (leftOver[i]) ForceRemoveFile(JoinPath(folder, files[i].name));
  }
}

// Removes everything below the folder `folder` (a full path) without a message,
// each entry as the directory search describes it: a link goes as a link, a
// folder with its contents, the plain files together at the end.
void RemoveFolderContents(const std::string& folder) {
  std::vector<FolderEntry> files;
  for (FolderWalker walker(folder, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
    const DWORD attributes = walker.Attributes();
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      RemoveLink(walker.FullPath());
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      RemoveFolderContents(walker.FullPath());
      RemoveDirectoryA(walker.FullPath().c_str());
    } else {
      files.push_back({walker.Name(), attributes});
    }
  }
  RemoveFilesInFolder(folder, files);
}

}  // namespace

std::string LongFullPath(const std::string& path) {
  char full[MAX_PATH] = {};
  DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return path;
  char longForm[MAX_PATH] = {};
  length = GetLongPathNameA(full, longForm, MAX_PATH);
  return (length > 0 && length < MAX_PATH) ? std::string(longForm) : std::string(full);
}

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
        _chdir(ParentOf(path).c_str());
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
      return CopyFileOver(source, destination, GetPathKind(destination));
    case PathKind::kFolder:
      return CopyFolderOver(source, destination, GetPathKind(destination), take);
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
      const auto key = std::make_pair(ParentOf(c.source), ParentOf(c.destination));
      if (key.first.empty() || folders.count(key) != 0) continue;
      const std::string resolved = ResolvedPath(key.first);
      folders.emplace(key, FolderPair{resolved, !resolved.empty() &&
                                                    SamePermissions(key.first, key.second)});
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
    const auto folder = folders.find(std::make_pair(ParentOf(c.source), ParentOf(c.destination)));
    if (folder != folders.end() && folder->second.take) {
      const std::string resolvedSource =
          folder->second.resolvedSource + c.source.substr(c.source.rfind('\\'));
      done = PlaceFileOver(c.source, c.destination, kind, resolvedSource, true,
                           GetFileAttributesA(c.source.c_str()));
    } else {
      done = CopyFileOver(c.source, c.destination, kind);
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

bool ForceRemoveFile(const std::string& path) {
  if (GetPathKind(path) == PathKind::kLink) return RemoveLink(path);
  if (!ClearReadOnly(path)) return false;
  return DeleteFileA(path.c_str()) != 0;
}

int RemoveFolderTree(const std::string& path) {
  PathKind kind = GetPathKind(path);
  if (kind == PathKind::kMissing) return -1;
  if (kind != PathKind::kFolder) return ForceRemoveFile(path) ? 1 : 0;
  const std::string fullPath = LongFullPath(path);
  // Out of the tree first: a folder that is this process's current folder
  // cannot go.
  _chdir(ParentOf(fullPath).c_str());
  RemoveFolderContents(fullPath);
  _rmdir(fullPath.c_str());
  return 0;
}
