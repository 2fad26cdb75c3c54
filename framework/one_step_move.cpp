// The one-step move of file_replacement.h, portable: the scrambled settings
// file and the stand-alone settings tool move their finished files with it.
#include "framework/file_replacement.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include "framework/scoped_handles.h"

namespace {

// Renames the open `file` to the full path `destination` in one step, replacing
// a file of that name.
bool RenameOpenFile(HANDLE file, const std::string& destination) {
  const int length = MultiByteToWideChar(CP_ACP, 0, destination.c_str(), -1, nullptr, 0);
  if (length <= 1) return false;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, destination.c_str(), -1, &wide[0], length) != length) {
    return false;
  }
  const DWORD fullLength = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (fullLength == 0) return false;
  std::wstring full(fullLength, L'\0');
  const DWORD written = GetFullPathNameW(wide.c_str(), fullLength, &full[0], nullptr);
  if (written == 0 || written >= fullLength) return false;
  full.resize(written);
  // The system's own name of the path: "\??\C:\..." or "\??\UNC\server\...".
  std::wstring nt;
  if (full.compare(0, 4, L"\\\\?\\") == 0) {
    nt = L"\\??\\" + full.substr(4);
  } else if (full.compare(0, 2, L"\\\\") == 0) {
    nt = L"\\??\\UNC\\" + full.substr(2);
  } else {
    nt = L"\\??\\" + full;
  }
  std::vector<char> info(sizeof(FILE_RENAME_INFO) + (nt.size() + 1) * sizeof(wchar_t), 0);
  FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nt.size() * sizeof(wchar_t));
  std::copy(nt.begin(), nt.end(), rename->FileName);
  return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                    static_cast<DWORD>(info.size())) != 0;
}

}  // namespace

bool RenameOpenFileReplacing(HANDLE file, const std::string& destination,
                             ReadOnlyDestination readOnly) {
  DWORD restore = INVALID_FILE_ATTRIBUTES;
  if (readOnly == ReadOnlyDestination::kMadeWritable) {
    const DWORD attributes = GetFileAttributesA(destination.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      if (!SetFileAttributesA(destination.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL)) {
        return false;
      }
      restore = attributes;
    }
  }
  if (RenameOpenFile(file, destination)) return true;
  if (restore != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(destination.c_str(), restore);
  return false;
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  ScopedHandle file(CreateFileA(from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && RenameOpenFileReplacing(file.get(), to, ReadOnlyDestination::kMadeWritable);
}

#else

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

#endif
