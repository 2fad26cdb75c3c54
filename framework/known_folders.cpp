#include "framework/known_folders.h"

#include <windows.h>

#include <vector>

namespace {

// A folder as one of the system's folder queries gives it; empty when it fails
// or the folder does not fit.
template <typename Query>
std::string FolderFrom(Query query) {
  char folder[MAX_PATH + 1] = {};
  const UINT length = query(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(folder, length);
}

}  // namespace

std::string SystemFolder() { return FolderFrom(GetSystemDirectoryA); }

std::string WindowsFolder() { return FolderFrom(GetWindowsDirectoryA); }

std::string ProgramPath() {
  std::vector<char> path(MAX_PATH + 1);
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), size);
    if (length == 0) return std::string();
    if (length < size) return std::string(path.data(), length);
    if (path.size() > 32768) return std::string();  // cut short however large
    path.resize(path.size() * 2);
  }
}

std::string ProgramFolder() {
  const std::string program = ProgramPath();
  const size_t slash = program.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}
