// The zip core's file layer (see zip_file.h) on Windows: the C runtime's _open
// family, and Win32 calls for new files and their renames; the parts both
// platforms share are in zip_file.cpp.
#define _CRT_RAND_S  // rand_s, the system's random source, from <stdlib.h>
#include "zip_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <windows.h>  // CreateFileA and the rename of an open file: here only
// The upper-case table of names in the system's look-ups (ntdll).
extern "C" __declspec(dllimport) WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);
#include <direct.h>
#include <io.h>
#include <sys/utime.h>

namespace zipfs {
namespace {

int openFile(const std::string& p, int flags) {
  return ::_open(p.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

std::string stripTrailingSeps(std::string p) {
  while (p.size() > 1 && detail::isSep(p.back())) {
    if (p.size() == 3 && p[1] == ':') break;  // "C:\"
    p.pop_back();
  }
  return p;
}

bool nameTaken(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// Moves `from` over the existing file `to` in one rename that replaces it, so
// that the name always holds the old file or the new one.  A read-only `to`
// loses that attribute first and gets it back if the move fails; a folder (or a
// link to one) is never replaced.
bool moveOverExisting(const std::string& from, const std::string& to) {
  const DWORD attributes = GetFileAttributesA(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;  // gone meanwhile
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) {
    const DWORD writable = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (!SetFileAttributesA(to.c_str(), writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL)) return false;
  }
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  if (readOnly) SetFileAttributesA(to.c_str(), attributes);
  return false;
}

}  // namespace

bool File::openRead(const std::string& path) {
  close();
  fd_ = openFile(path, O_RDONLY);
  return fd_ >= 0;
}

bool File::createNew(const std::string& path) {
  close();
  // With DELETE access, so that moveTo can rename the open file.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd_ < 0) CloseHandle(h);
  return fd_ >= 0;
}

bool File::createTrunc(const std::string& path) {
  close();
  fd_ = openFile(path, O_RDWR | O_CREAT | O_TRUNC);
  return fd_ >= 0;
}

bool File::close() {
  if (fd_ < 0) return true;
  int rc = ::_close(fd_);
  fd_ = -1;
  return rc == 0;
}

long long File::readAt(uint64_t offset, void* buf, size_t n) {
  if (!seek(offset)) return -1;
  return read(buf, n);
}

long long File::read(void* buf, size_t n) {
  if (fd_ < 0) return -1;
  return detail::readFully(buf, n, [this](char* at, size_t count, size_t) {
    return static_cast<long long>(::_read(fd_, at, static_cast<unsigned>(count)));
  });
}

bool File::writeAll(const void* buf, size_t n) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    long long w = ::_write(fd_, p, static_cast<unsigned>(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool File::seek(uint64_t offset) {
  return fd_ >= 0 && ::_lseeki64(fd_, static_cast<long long>(offset), SEEK_SET) >= 0;
}

bool File::moveTo(const std::string& from, const std::string& to, bool* keptExisting) {
  if (fd_ < 0) return false;
  if (keptExisting != nullptr) *keptExisting = false;
  // The open file is renamed by its handle when "to" is new: one request, and no
  // look-up of "from" again.  An existing "to" is replaced only once the close
  // has succeeded, so that it stays as it was whenever the new file might not
  // be whole.  Only a name found taken is compared: a new name costs nothing
  // more.
  if (placeNew(from, to)) {
    if (close()) return true;
    removeFile(to);  // nothing half-written stays
    return false;
  }
  const bool taken = nameTaken(GetLastError());
  if (keptExisting != nullptr && holdsBytesOf(to)) {
    *keptExisting = true;
    return close();
  }
  if (!close()) return false;
  return taken ? moveOverExisting(from, to) : replaceFile(from, to);
}

bool File::placeNew(const std::string& from, const std::string& to) {
  if (fd_ < 0) return false;
  (void)from;
  wchar_t full[MAX_PATH * 2];
  const int n = MultiByteToWideChar(CP_ACP, 0, to.c_str(), -1, full, MAX_PATH * 2);
  wchar_t absolute[MAX_PATH * 2 + 8];
  const DWORD len = n > 0 ? GetFullPathNameW(full, MAX_PATH * 2, absolute, nullptr) : 0;
  if (len <= 2 || len >= MAX_PATH * 2 || absolute[1] != L':' || absolute[2] != L'\\') {
    SetLastError(ERROR_INVALID_NAME);  // no answer about "to" (see moveTo)
    return false;
  }
  std::vector<char> info(sizeof(FILE_RENAME_INFO) + (len + 4) * sizeof(wchar_t), 0);
  FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  std::wstring nt = std::wstring(L"\\??\\") + std::wstring(absolute, len);
  rename->FileNameLength = static_cast<DWORD>(nt.size() * sizeof(wchar_t));
  std::copy(nt.begin(), nt.end(), rename->FileName);
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  return SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(info.size())) != 0;
}

bool File::removeOpen(const std::string& path) {
  if (fd_ < 0) return false;
  // Through the handle: the file itself goes, whatever stands at `path` by now.
  FILE_DISPOSITION_INFO gone;
  gone.DeleteFile = TRUE;
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  if (SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) return close();
  close();
  return removeFile(path);
}

bool File::setMtime(int64_t mtime) {
  if (fd_ < 0) return false;
  struct __utimbuf64 t;
  t.actime = mtime;
  t.modtime = mtime;
  return ::_futime64(fd_, &t) == 0;
}

int64_t File::size() {
  if (fd_ < 0) return -1;
  long long cur = ::_lseeki64(fd_, 0, SEEK_CUR);
  long long end = ::_lseeki64(fd_, 0, SEEK_END);
  ::_lseeki64(fd_, cur, SEEK_SET);
  return end;
}

FileStatus status(const std::string& path) {
  FileStatus s;
  struct _stati64 st;
  if (path.empty() || ::_stati64(stripTrailingSeps(path).c_str(), &st) != 0) return s;
  s.exists = true;
  s.isDir = (st.st_mode & S_IFMT) == S_IFDIR;
  s.readOnly = (st.st_mode & S_IWRITE) == 0;
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtime = static_cast<int64_t>(st.st_mtime);
  s.mode = static_cast<uint32_t>(st.st_mode);
  return s;
}

bool isLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool makeDirs(const std::string& path) {
  std::string p = stripTrailingSeps(path);
  if (p.empty()) return false;
  FileStatus s = status(p);
  if (s.exists) return s.isDir;
  size_t cut = p.size();
  while (cut > 0 && !detail::isSep(p[cut - 1])) --cut;
  if (cut > 1) {
    std::string parent = p.substr(0, cut - 1);
    const bool drive = parent.size() == 2 && parent[1] == ':';  // "C:" is never made
    if (!drive && !makeDirs(parent)) return false;
  }
  if (detail::makeDir(p)) return true;
  return status(p).isDir;  // made meanwhile by someone else
}

bool detail::makeDir(const std::string& path) { return ::_mkdir(path.c_str()) == 0; }

bool detail::isSep(char c) { return c == '\\' || c == '/'; }

bool removeDir(const std::string& path) { return ::_rmdir(path.c_str()) == 0; }

bool removeFile(const std::string& path) {
  ::_chmod(path.c_str(), _S_IREAD | _S_IWRITE);
  return ::_unlink(path.c_str()) == 0;
}

bool makeReadOnly(const std::string& path) {
  FileStatus s = status(path);
  if (!s.exists) return false;
  return ::_chmod(path.c_str(), _S_IREAD) == 0;
}

bool replaceFile(const std::string& from, const std::string& to) {
  // A new name is the usual case, so the rename that does not replace is tried
  // first, with no look-up of "to"; only a name that is taken is looked at.
  if (MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
  return nameTaken(GetLastError()) && moveOverExisting(from, to);
}

bool setMtime(const std::string& path, int64_t mtime) {
  struct __utimbuf64 t;
  t.actime = mtime;
  t.modtime = mtime;
  return ::_utime64(path.c_str(), &t) == 0;
}

bool pathFits(const std::string& path, bool isFolder) {
  return path.size() < (isFolder ? MAX_PATH - 12 : MAX_PATH);
}

bool randomBytes(void* buf, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    unsigned int v = 0;
    if (::rand_s(&v) != 0) return false;
    for (int k = 0; k < 4 && n > 0; ++k, --n) *p++ = static_cast<unsigned char>(v >> (8 * k));
  }
  return true;
}

uint64_t nameKey(const std::string& relative) {
  // FNV-1a over the name's characters in upper case, as the system compares
  // names: in UTF-16, each character upper-cased by the same table as the file
  // system's look-ups.
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](uint32_t c) {
    for (int k = 0; k < 4; ++k) {
      h ^= (c >> (8 * k)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  std::vector<wchar_t> wide(relative.size() + 1);
  const int n = MultiByteToWideChar(CP_ACP, 0, relative.data(), static_cast<int>(relative.size()),
                                    wide.data(), static_cast<int>(wide.size()));
  for (int i = 0; i < n; ++i) add(RtlUpcaseUnicodeChar(wide[i]));
  return h;
}

}  // namespace zipfs
