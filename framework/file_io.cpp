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
#ifdef _WIN32
// Each side's block when two files are compared.
constexpr size_t kCompareBuffer = 256 * 1024;
// The block in which CopyBytes copies.
constexpr DWORD kCopyBuffer = 64 * 1024;
#endif

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, WhileRead sharing) {
#ifdef _WIN32
  if (sharing == WhileRead::kNoWriters) {
    // Sharing for reading only makes the open fail while a writer has the file, and keeps new
    // writers out until the handle closes.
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
  // Collected apart from *bytes, so that a read failing halfway leaves the caller's content alone.
  std::string content;
  std::vector<char> buffer(kReadBuffer);
  size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), file.get())) > 0) content.append(buffer.data(), got);
  // fread gives 0 at the end of the file and on an error alike; only this tells a cut-off read
  // from a whole one.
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

#endif
