// The zip core's file layer; see zip_file.h.
#ifdef _WIN32
#define _CRT_RAND_S  // rand_s, the system's random source, from <stdlib.h>
#endif
#include "zip_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <windows.h>  // CreateFileA and the rename of an open file: here only
// The upper-case table of names in the system's look-ups (ntdll).
extern "C" __declspec(dllimport) WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);
#include <direct.h>
#include <io.h>
#include <sys/utime.h>
#else
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>
#endif

namespace zipfs {
namespace {

#ifdef _WIN32
int sysOpen(const std::string& p, int flags) { return ::_open(p.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE); }
long long sysRead(int fd, void* b, size_t n) { return ::_read(fd, b, static_cast<unsigned>(n)); }
long long sysWrite(int fd, const void* b, size_t n) { return ::_write(fd, b, static_cast<unsigned>(n)); }
bool sysSeek(int fd, uint64_t off) { return ::_lseeki64(fd, static_cast<long long>(off), SEEK_SET) >= 0; }
int sysClose(int fd) { return ::_close(fd); }
typedef struct _stati64 StatBuf;
int sysStat(const std::string& p, StatBuf* st) { return ::_stati64(p.c_str(), st); }
int sysMkdir(const std::string& p) { return ::_mkdir(p.c_str()); }
int sysRmdir(const std::string& p) { return ::_rmdir(p.c_str()); }
bool isSep(char c) { return c == '\\' || c == '/'; }
#else
int sysOpen(const std::string& p, int flags) { return ::open(p.c_str(), flags | O_CLOEXEC, 0666); }
long long sysRead(int fd, void* b, size_t n) { return ::read(fd, b, n); }
long long sysWrite(int fd, const void* b, size_t n) { return ::write(fd, b, n); }
bool sysSeek(int fd, uint64_t off) { return ::lseek(fd, static_cast<off_t>(off), SEEK_SET) >= 0; }
int sysClose(int fd) { return ::close(fd); }
typedef struct stat StatBuf;
int sysStat(const std::string& p, StatBuf* st) { return ::stat(p.c_str(), st); }
int sysMkdir(const std::string& p) { return ::mkdir(p.c_str(), 0777); }
int sysRmdir(const std::string& p) { return ::rmdir(p.c_str()); }
bool isSep(char c) { return c == '/'; }
#endif

// Makes something new under prefix + 16 random hexadecimal digits + suffix with
// `make`, which fails on an existing name; a few names are tried.  A failure that
// is no name clash (the folder refuses it) ends the tries.
template <typename Make>
bool makeUnique(const std::string& prefix, const std::string& suffix, std::string* path, Make make) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char random[8];
    if (!zipfs::randomBytes(random, sizeof random)) return false;
    std::string name = prefix;
    for (unsigned char b : random) {
      name += "0123456789abcdef"[b >> 4];
      name += "0123456789abcdef"[b & 15];
    }
    name += suffix;
    if (make(name)) {
      *path = name;
      return true;
    }
    if (!zipfs::status(name).exists) return false;
  }
  return false;
}

std::string stripTrailingSeps(std::string p) {
  while (p.size() > 1 && isSep(p.back())) {
#ifdef _WIN32
    if (p.size() == 3 && p[1] == ':') break;  // "C:\"
#endif
    p.pop_back();
  }
  return p;
}

#ifdef _WIN32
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
#endif

// Reads until `n` bytes are in or the file ends, going on after an interrupted
// call: readSome(at, count, done) reads up to `count` bytes to `at`, the `done`
// bytes before them being in. The number of bytes in, or -1 when a read failed.
template <typename ReadSome>
long long readFully(void* buf, size_t n, ReadSome readSome) {
  size_t done = 0;
  while (done < n) {
    const long long r = readSome(static_cast<char*>(buf) + done, n - done, done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long long>(done);
}

// Closes a folder listing when it goes out of scope.
struct DirCloser {
  DIR* d;
  ~DirCloser() { if (d) ::closedir(d); }
};

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool File::openRead(const std::string& path) {
  close();
  fd_ = sysOpen(path, O_RDONLY);
  return fd_ >= 0;
}

bool File::createNew(const std::string& path) {
  close();
#ifdef _WIN32
  // With DELETE access, so that moveTo can rename the open file.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd_ < 0) CloseHandle(h);
#else
  fd_ = sysOpen(path, O_RDWR | O_CREAT | O_EXCL);
#endif
  return fd_ >= 0;
}

bool File::createUnique(const std::string& prefix, const std::string& suffix, std::string* path) {
  return makeUnique(prefix, suffix, path, [this](const std::string& name) { return createNew(name); });
}

bool File::createTrunc(const std::string& path) {
  close();
  fd_ = sysOpen(path, O_RDWR | O_CREAT | O_TRUNC);
  return fd_ >= 0;
}

bool File::close() {
  if (fd_ < 0) return true;
  int rc = sysClose(fd_);
  fd_ = -1;
  return rc == 0;
}

long long File::readAt(uint64_t offset, void* buf, size_t n) {
  if (fd_ < 0) return -1;
#ifdef _WIN32
  if (!sysSeek(fd_, offset)) return -1;
  return read(buf, n);
#else
  return readFully(buf, n, [this, offset](char* at, size_t count, size_t done) {
    return static_cast<long long>(::pread(fd_, at, count, static_cast<off_t>(offset + done)));
  });
#endif
}

long long File::read(void* buf, size_t n) {
  if (fd_ < 0) return -1;
  return readFully(buf, n, [this](char* at, size_t count, size_t) { return sysRead(fd_, at, count); });
}

bool File::writeAll(const void* buf, size_t n) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    long long w = sysWrite(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool File::writeAt(uint64_t offset, const void* buf, size_t n) {
  return seek(offset) && writeAll(buf, n);
}

bool File::seek(uint64_t offset) { return fd_ >= 0 && sysSeek(fd_, offset); }

bool File::moveTo(const std::string& from, const std::string& to, bool* keptExisting) {
  if (fd_ < 0) return false;
  if (keptExisting != nullptr) *keptExisting = false;
#ifdef _WIN32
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
#else
  if (keptExisting != nullptr && holdsBytesOf(to)) {
    *keptExisting = true;
    return close();
  }
  return close() && replaceFile(from, to);
#endif
}

bool File::holdsBytesOf(const std::string& path) {
  if (fd_ < 0 || isLink(path)) return false;
  const FileStatus existing = status(path);
  if (!existing.exists || existing.isDir) return false;
  File other;
  if (!other.openRead(path)) return false;
  const int64_t length = size();
  if (length < 0 || other.size() != length) return false;
  // Each side's piece: the whole of a small file, so that comparing many small
  // files costs no large buffers.
  constexpr uint64_t kPiece = 256 * 1024;
  const size_t piece = static_cast<size_t>(std::min<uint64_t>(kPiece, static_cast<uint64_t>(length)));
  std::vector<char> mine(piece), theirs(piece);
  for (uint64_t at = 0; at < static_cast<uint64_t>(length);) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece, static_cast<uint64_t>(length) - at));
    if (!readFullAt(at, mine.data(), want) || !other.readFullAt(at, theirs.data(), want) ||
        std::memcmp(mine.data(), theirs.data(), want) != 0)
      return false;
    at += want;
  }
  return true;
}

bool File::placeNew(const std::string& from, const std::string& to) {
  if (fd_ < 0) return false;
#ifdef _WIN32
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
#else
  // A hard link fails on an existing name: the new name, then the old one gone.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) == 0) return true;
  ::unlink(to.c_str());
  return false;
#endif
}

bool File::removeOpen(const std::string& path) {
  if (fd_ < 0) return false;
#ifdef _WIN32
  // Through the handle: the file itself goes, whatever stands at `path` by now.
  FILE_DISPOSITION_INFO gone;
  gone.DeleteFile = TRUE;
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  if (SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) return close();
  close();
  return removeFile(path);
#else
  const bool removed = ::unlink(path.c_str()) == 0;
  return close() && removed;
#endif
}

bool File::setMtime(int64_t mtime) {
  if (fd_ < 0) return false;
#ifdef _WIN32
  struct __utimbuf64 t;
  t.actime = mtime;
  t.modtime = mtime;
  return ::_futime64(fd_, &t) == 0;
#else
  struct timespec t[2];
  t[0].tv_sec = t[1].tv_sec = static_cast<time_t>(mtime);
  t[0].tv_nsec = t[1].tv_nsec = 0;
  return ::futimens(fd_, t) == 0;
#endif
}

int64_t File::size() {
  if (fd_ < 0) return -1;
#ifdef _WIN32
  long long cur = ::_lseeki64(fd_, 0, SEEK_CUR);
  long long end = ::_lseeki64(fd_, 0, SEEK_END);
  ::_lseeki64(fd_, cur, SEEK_SET);
  return end;
#else
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
#endif
}

FileStatus status(const std::string& path) {
  FileStatus s;
  StatBuf st;
  if (path.empty() || sysStat(stripTrailingSeps(path), &st) != 0) return s;
  s.exists = true;
  s.isDir = (st.st_mode & S_IFMT) == S_IFDIR;
  s.readOnly = (st.st_mode & S_IWRITE) == 0;
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtime = static_cast<int64_t>(st.st_mtime);
  s.mode = static_cast<uint32_t>(st.st_mode);
  return s;
}

bool isLink(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
#else
  struct stat st;
  return ::lstat(stripTrailingSeps(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
}

bool makeDirs(const std::string& path) {
  std::string p = stripTrailingSeps(path);
  if (p.empty()) return false;
  FileStatus s = status(p);
  if (s.exists) return s.isDir;
  size_t cut = p.size();
  while (cut > 0 && !isSep(p[cut - 1])) --cut;
  if (cut > 1) {
    std::string parent = p.substr(0, cut - 1);
#ifdef _WIN32
    if (!(parent.size() == 2 && parent[1] == ':'))
#endif
      if (!makeDirs(parent)) return false;
  }
  if (sysMkdir(p) == 0) return true;
  return status(p).isDir;  // made meanwhile by someone else
}

bool makeUniqueDir(const std::string& prefix, const std::string& suffix, std::string* path) {
  return makeUnique(prefix, suffix, path, [](const std::string& name) { return sysMkdir(name) == 0; });
}

bool removeDir(const std::string& path) { return sysRmdir(path) == 0; }

bool removeFile(const std::string& path) {
#ifdef _WIN32
  ::_chmod(path.c_str(), _S_IREAD | _S_IWRITE);
  return ::_unlink(path.c_str()) == 0;
#else
  return ::unlink(path.c_str()) == 0;
#endif
}

bool makeReadOnly(const std::string& path) {
  FileStatus s = status(path);
  if (!s.exists) return false;
#ifdef _WIN32
  return ::_chmod(path.c_str(), _S_IREAD) == 0;
#else
  return ::chmod(path.c_str(), (s.mode & 07777) & ~0222u) == 0;
#endif
}

bool replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // A new name is the usual case, so the rename that does not replace is tried
  // first, with no look-up of "to"; only a name that is taken is looked at.
  if (MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
  return nameTaken(GetLastError()) && moveOverExisting(from, to);
#else
  // rename() replaces a file and refuses a folder (EISDIR) by itself.
  return ::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool setMtime(const std::string& path, int64_t mtime) {
#ifdef _WIN32
  struct __utimbuf64 t;
  t.actime = mtime;
  t.modtime = mtime;
  return ::_utime64(path.c_str(), &t) == 0;
#else
  struct utimbuf t;
  t.actime = static_cast<time_t>(mtime);
  t.modtime = static_cast<time_t>(mtime);
  return ::utime(path.c_str(), &t) == 0;
#endif
}

bool pathFits(const std::string& path, bool isFolder) {
#ifdef _WIN32
  return path.size() < (isFolder ? MAX_PATH - 12 : MAX_PATH);
#else
  (void)path;
  (void)isFolder;
  return true;
#endif
}

bool randomBytes(void* buf, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(buf);
#ifdef _WIN32
  while (n > 0) {
    unsigned int v = 0;
    if (::rand_s(&v) != 0) return false;
    for (int k = 0; k < 4 && n > 0; ++k, --n) *p++ = static_cast<unsigned char>(v >> (8 * k));
  }
  return true;
#else
  while (n > 0) {
    ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
#endif
}

bool listDir(const std::string& path, std::vector<std::string>& names) {
  DirCloser dir{::opendir(path.c_str())};
  if (!dir.d) return false;
  std::vector<std::string> found;
  while (struct dirent* e = ::readdir(dir.d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    found.push_back(n);
  }
  std::sort(found.begin(), found.end());
  names.swap(found);
  return true;
}

uint64_t nameKey(const std::string& relative) {
  // FNV-1a over the name's characters in upper case.
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](uint32_t c) {
    for (int k = 0; k < 4; ++k) {
      h ^= (c >> (8 * k)) & 0xff;
      h *= 1099511628211ull;
    }
  };
#ifdef _WIN32
  // As the system compares names: in UTF-16, each character upper-cased by the
  // same table as the file system's look-ups.
  std::vector<wchar_t> wide(relative.size() + 1);
  const int n = MultiByteToWideChar(CP_ACP, 0, relative.data(), static_cast<int>(relative.size()),
                                    wide.data(), static_cast<int>(wide.size()));
  for (int i = 0; i < n; ++i) add(RtlUpcaseUnicodeChar(wide[i]));
#else
  for (unsigned char c : relative) add(static_cast<uint32_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
#endif
  return h;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (isSep(dir.back())) return dir + name;
  return dir + kSep + name;
}

}  // namespace zipfs
