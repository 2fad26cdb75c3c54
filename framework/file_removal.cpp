#include "framework/file_removal.h"

#include <windows.h>

#include <vector>

#include "framework/file_replacement.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/parallel.h"
#include "framework/paths.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"

namespace {

// Threads that remove a folder's files together.
constexpr size_t kRemoveThreads = 4;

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

}  // namespace

bool ClearReadOnly(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  return SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

// Where the system opens a link itself when asked to
// (FILE_FLAG_OPEN_REPARSE_POINT), the link is deleted through such a handle
// once the handle shows the reparse point. Wine opens the target instead, and a
// removal by name (DeleteFile, RemoveDirectory, a move) acts on the target;
// there a link to a file is first replaced, in one step, by an empty file of
// our own, which then goes, and a link to a folder stays.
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

bool ForceRemoveFile(const std::string& path) {
  if (GetPathKind(path) == PathKind::kLink) return RemoveLink(path);
  if (!ClearReadOnly(path)) return false;
  return DeleteFileA(path.c_str()) != 0;
}

bool RemoveKeepingCurrentFolder(const std::string& path) {
  PathKind kind = GetPathKind(path);
  if (kind == PathKind::kMissing) return true;
  if (kind != PathKind::kFolder) return ForceRemoveFile(path);
  for (FolderWalker walker(path, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
    RemoveKeepingCurrentFolder(walker.FullPath());
  }
  return RemoveDirectoryA(path.c_str()) != 0;
}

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

