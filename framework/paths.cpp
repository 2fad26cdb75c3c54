#include "framework/paths.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "framework/strings.h"

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  bool folderSlash = folder.back() == '\\';
  bool nameSlash = !name.empty() && name.front() == '\\';
  if (folderSlash && nameSlash) return folder + name.substr(1);
  if (folderSlash || nameSlash) return folder + name;
  return folder + "\\" + name;
}

std::string ParentFolder(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return std::string();
  // A root keeps what makes it one: "C:\", "\", and "C:" of a drive-relative path.
  const bool root = path[cut] == ':' || cut == 0 || (cut == 2 && path[1] == ':');
  return path.substr(0, root ? cut + 1 : cut);
}

bool IsSameOrBelow(const std::string& path, const std::string& folder) {
  if (folder.empty() || !StartsWithNoCase(path, folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '\\' || folder.back() == '\\';
}

#ifdef _WIN32

std::string FullPath(const std::string& path) {
  std::vector<char> buffer(MAX_PATH + 1);
  DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                  nullptr);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                              nullptr);
  }
  if (length == 0 || length >= buffer.size()) return std::string();
  return std::string(buffer.data(), length);
}

std::string FullFolderPath(const std::string& path) {
  std::string folder = FullPath(path);
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string LongFullPath(const std::string& path) {
  const std::string full = FullPath(path);
  if (full.empty() || full.size() >= MAX_PATH) return path;
  char longForm[MAX_PATH] = {};
  const DWORD length = GetLongPathNameA(full.c_str(), longForm, MAX_PATH);
  return (length > 0 && length < MAX_PATH) ? std::string(longForm) : full;
}

std::string LongPathForm(const std::string& path) {
  if (path.empty()) return path;
  DWORD length = GetLongPathNameA(path.c_str(), nullptr, 0);
  std::vector<char> text(length + 1);
  if (length > 0) {
    length = GetLongPathNameA(path.c_str(), text.data(), static_cast<DWORD>(text.size()));
  }
  if (length > 0 && length < text.size()) return std::string(text.data(), length);
  // A part that is not there keeps its name: the parts before it are told.
  const size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return path;
  const std::string parent = path.substr(0, slash);
  if (parent.size() == 2 && parent[1] == ':') return path;
  return LongPathForm(parent) + path.substr(slash);
}

#endif
