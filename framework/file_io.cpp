#include "framework/file_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/scoped_resource.h"

#ifdef _WIN32
#include "framework/scoped_handles.h"
#endif

namespace {

constexpr size_t kReadBuffer = 64 * 1024;
// Each side's block when two files are compared.
constexpr size_t kCompareBuffer = 256 * 1024;

#ifdef _WIN32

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

#endif

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, WhileRead sharing) {
#ifdef _WIN32
  if (sharing == WhileRead::kNoWriters) {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    std::string content;
    std::vector<char> buffer(kReadBuffer);
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        return false;
      }
      if (got == 0) break;
      content.append(buffer.data(), got);
    }
    *bytes = std::move(content);
    return true;
  }
#else
  (void)sharing;
#endif
  ScopedFile file(fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::string content;
  std::vector<char> buffer(kReadBuffer);
  size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), file.get())) > 0) content.append(buffer.data(), got);
  if (ferror(file.get())) return false;
  *bytes = std::move(content);
  return true;
}

#ifdef _WIN32

bool SameBytes(HANDLE a, HANDLE b) {
  LARGE_INTEGER sizeA = {}, sizeB = {};
  if (!GetFileSizeEx(a, &sizeA) || !GetFileSizeEx(b, &sizeB) || sizeA.QuadPart != sizeB.QuadPart) {
    return false;
  }
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(a, start, nullptr, FILE_BEGIN) ||
      !SetFilePointerEx(b, start, nullptr, FILE_BEGIN)) {
    return false;
  }
  // The whole of a small file at once, so that comparing many small files
  // costs no large buffers.
  const size_t block = static_cast<size_t>(std::min<long long>(sizeA.QuadPart, kCompareBuffer));
  std::vector<char> bufferA(block), bufferB(block);
  for (long long left = sizeA.QuadPart; left > 0;) {
    const DWORD want = static_cast<DWORD>(std::min<long long>(left, static_cast<long long>(block)));
    DWORD gotA = 0, gotB = 0;
    if (!ReadFile(a, bufferA.data(), want, &gotA, nullptr) ||
        !ReadFile(b, bufferB.data(), want, &gotB, nullptr) || gotA != want || gotB != want ||
        std::memcmp(bufferA.data(), bufferB.data(), want) != 0) {
      return false;
    }
    left -= want;
  }
  return true;
}

bool SameFileBytes(const std::string& a, const std::string& b) {
  auto open = [](const std::string& path) {
    return ScopedHandle(CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  };
  ScopedHandle fileA = open(a);
  if (!fileA) return false;
  ScopedHandle fileB = open(b);
  return fileB && SameBytes(fileA.get(), fileB.get());
}

bool MoveOpenFileOver(HANDLE file, const std::string& destination, ReadOnlyDestination readOnly) {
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

bool MoveFileOver(const std::string& from, const std::string& to) {
  ScopedHandle file(CreateFileA(from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return file && MoveOpenFileOver(file.get(), to, ReadOnlyDestination::kMadeWritable);
}

#else

bool MoveFileOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

#endif
