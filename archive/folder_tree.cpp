#include "archive/folder_tree.h"

#include <windows.h>
#include <direct.h>

#include <cstdio>

#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/message_box.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"

namespace {

constexpr size_t kCopyBlock = 256;
constexpr size_t kCurrentDirBuffer = 260;

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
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

bool CopyFileContents(const std::string& source, const std::string& destination) {
  ScopedFile in(fopen(source.c_str(), "rb"));
  if (!in) return false;
  ScopedFile out(fopen(destination.c_str(), "wb"));
  if (!out) return false;
  char block[kCopyBlock];
  bool copied = true;
  size_t got;
  while ((got = fread(block, 1, sizeof(block), in.get())) > 0) {
    if (fwrite(block, 1, got, out.get()) != got) {
      copied = false;
      break;
    }
  }
  if (ferror(in.get())) copied = false;
  if (fclose(out.release()) != 0) copied = false;
  // A half-written copy is not left behind under the destination's name.
  if (!copied) DeleteFileA(destination.c_str());
  return copied;
}

}  // namespace

void DeleteTree(const std::string& path) {
  switch (GetPathKind(path)) {
    case PathKind::kFile:
      if (ClearReadOnly(path)) DeleteFileA(path.c_str());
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

bool CopyTree(const std::string& source, const std::string& destination) {
  if (destination.empty()) return false;
  DeleteTree(destination);
  switch (GetPathKind(source)) {
    case PathKind::kFile:
      return CopyFileContents(source, destination);
    case PathKind::kFolder: {
      bool copied = _mkdir(destination.c_str()) == 0;
      for (FolderWalker walker(source, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
        if (!CopyTree(walker.FullPath(), destination + "\\" + walker.Name())) copied = false;
      }
      return copied;
    }
    default:
      return false;
  }
}

bool ForceRemoveFile(const std::string& path) {
  if (!ClearReadOnly(path)) return false;
  return DeleteFileA(path.c_str()) != 0;
}

int RemoveFolderTree(const std::string& path) {
  if (path.empty()) return -1;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ForceRemoveFile(path) ? 1 : 0;
  char full[MAX_PATH] = {};
  DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  std::string fullPath = (length > 0 && length < MAX_PATH) ? std::string(full) : path;
  {
    WIN32_FIND_DATAA entry = {};
    ScopedFind search(FindFirstFileA((fullPath + "\\*.*").c_str(), &entry));
    for (bool more = search.valid(); more; more = FindNextFileA(search.get(), &entry) != 0) {
      if (IsDotEntry(entry.cFileName)) continue;
      std::string child = fullPath + "\\" + entry.cFileName;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolderTree(child);
      } else {
        ForceRemoveFile(child);
      }
    }
  }
  _chdir(ParentOf(fullPath).c_str());
  _rmdir(fullPath.c_str());
  return 0;
}
