#include "env/folder_values.h"

#include <windows.h>

#include <vector>

#include "framework/paths.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// For each byte of the path: whether it is a separator in its own right, not
// the second byte of a double-byte character.
std::vector<bool> SeparatorBytes(const std::string& path) {
  std::vector<bool> separators(path.size(), false);
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    separators[i] = IsSeparator(path[i]);
  }
  return separators;
}

// The length of an absolute path's root: 3 for "X:\", the length of
// "\\server\share" for a share; 0 for any other path.
size_t RootLength(const std::string& path) {
  const std::vector<bool> separators = SeparatorBytes(path);
  if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && separators[2]) return 3;
  if (path.size() < 2 || !separators[0] || !separators[1]) return 0;
  size_t serverEnd = 2;
  while (serverEnd < path.size() && !separators[serverEnd]) ++serverEnd;
  const std::string server = path.substr(2, serverEnd - 2);
  if (server.empty() || server == "?" || server == "." || serverEnd == path.size()) return 0;
  size_t shareEnd = serverEnd + 1;
  while (shareEnd < path.size() && !separators[shareEnd]) ++shareEnd;
  return shareEnd > serverEnd + 1 ? shareEnd : 0;
}

using PathConversion = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);

// One conversion of a whole path with a buffer as large as it asks for; empty
// when it fails (GetLongPathNameA and GetShortPathNameA fail for a path that
// does not exist).
std::string Convert(PathConversion convert, const std::string& path) {
  std::vector<char> buffer(MAX_PATH + 1);
  DWORD length = convert(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = convert(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  if (length == 0 || length >= buffer.size()) return std::string();
  return std::string(buffer.data(), length);
}

// The path with the longest leading part of it that exists converted, and the
// rest as it stands (a folder that is yet to be made has no short form).
std::string ConvertExistingPart(PathConversion convert, const std::string& path) {
  const size_t root = RootLength(path);
  const std::vector<bool> separators = SeparatorBytes(path);
  // Leading parts end before a separator; the whole path first.
  for (size_t end = path.size(); end > root;) {
    const std::string converted = Convert(convert, path.substr(0, end));
    if (!converted.empty()) return DropTrailingBackslashes(converted) + path.substr(end);
    do {
      --end;
    } while (end > root && !separators[end]);
  }
  return path;
}

// The path made whole: "." and ".." resolved, slashes as backslashes.
std::string WholePath(const std::string& path) { return DropTrailingBackslashes(FullPath(path)); }

// A folder as written, in its long form and in its short form.
std::vector<std::string> Forms(const std::string& folder) {
  return {folder, ConvertExistingPart(GetLongPathNameA, folder),
          ConvertExistingPart(GetShortPathNameA, folder)};
}

using FolderQuery = UINT(WINAPI*)(LPSTR, UINT);

// The Windows folder and the system folders (the 32-bit one of a 64-bit
// system included, where there is one).
std::vector<std::string> WindowsFolders() {
  std::vector<std::string> folders;
  for (FolderQuery query : {FolderQuery(GetWindowsDirectoryA), FolderQuery(GetSystemWindowsDirectoryA),
                            FolderQuery(GetSystemDirectoryA), FolderQuery(GetSystemWow64DirectoryA)}) {
    char folder[MAX_PATH + 1] = {};
    UINT length = query(folder, sizeof(folder));
    if (length > 0 && length < sizeof(folder)) folders.push_back(DropTrailingBackslashes(folder));
  }
  return folders;
}

}  // namespace

std::string DropTrailingBackslashes(const std::string& folder) {
  const std::vector<bool> separators = SeparatorBytes(folder);
  const bool driveRoot = folder.size() >= 3 && IsAsciiLetter(folder[0]) && folder[1] == ':' &&
                         separators[2];
  const size_t keep = driveRoot ? 3 : (!folder.empty() && separators[0] ? 1 : 0);
  size_t end = folder.size();
  while (end > keep && separators[end - 1]) --end;
  return folder.substr(0, end);
}

bool IsAbsolutePath(const std::string& path) { return RootLength(path) > 0; }

FolderCheck CheckInstallationFolder(const std::string& folder) {
  if (!IsAbsolutePath(folder)) return FolderCheck::kNotAbsolute;
  const std::string full = WholePath(folder);
  const size_t root = RootLength(full);
  if (root == 0) return FolderCheck::kNotAbsolute;
  if (full.size() <= root) return FolderCheck::kDriveRoot;
  const std::vector<std::string> forms = Forms(full);
  for (const std::string& windowsFolder : WindowsFolders()) {
    for (const std::string& windowsForm : Forms(windowsFolder)) {
      for (const std::string& form : forms) {
        if (IsSameOrBelow(form, windowsForm)) return FolderCheck::kWindowsFolder;
      }
    }
  }
  return FolderCheck::kAccepted;
}

std::string FolderCheckText(FolderCheck check) {
  switch (check) {
    case FolderCheck::kAccepted: return std::string();
    case FolderCheck::kNotAbsolute: return "not an absolute path";
    case FolderCheck::kDriveRoot: return "the root of a drive";
    case FolderCheck::kWindowsFolder: return "the Windows folder or a folder below it";
  }
  return std::string();
}
