// The zip core's file layer (see zip_file.h) over POSIX calls, for the native
// build; the parts both platforms share are in zip_file.cpp.
#include "zip_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>
#include <utime.h>

namespace zipfs {
namespace {

// O_CLOEXEC keeps the descriptor out of programs this process starts with exec. The mode 0666
// counts only when O_CREAT makes a file, and the umask narrows it.
int openFile(const std::string& p, int flags) { return ::open(p.c_str(), flags | O_CLOEXEC, 0666); }

// "a/b//" becomes "a/b", while "/" keeps its one character and an empty path stays empty.
std::string stripTrailingSeps(std::string p) {
  while (p.size() > 1 && detail::isSep(p.back())) p.pop_back();
  return p;
}

}  // namespace

bool File::openRead(const std::string& path) {
  close();
  fd_ = openFile(path, O_RDONLY);
  return fd_ >= 0;
}

bool File::createNew(const std::string& path) {
  close();
  // O_EXCL makes the test for the name and the creation one step, so two processes cannot both get
  // the same file. Opening for reading as well lets holdsBytesOf read back what was written.
  fd_ = openFile(path, O_RDWR | O_CREAT | O_EXCL);
  return fd_ >= 0;
}

bool File::createTrunc(const std::string& path) {
  close();
  fd_ = openFile(path, O_RDWR | O_CREAT | O_TRUNC);
  return fd_ >= 0;
}

bool File::close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  // Cleared even when the close reports an error: the number may soon belong to another file,
  // which a second close would hit.
  fd_ = -1;
  return rc == 0;
}

long long File::readAt(uint64_t offset, void* buf, size_t n) {
  if (fd_ < 0) return -1;
  // pread leaves the file position alone, so positioned reads can be mixed with read and writeAll.
  return detail::readFully(buf, n, [this, offset](char* at, size_t count, size_t done) {
    return static_cast<long long>(::pread(fd_, at, count, static_cast<off_t>(offset + done)));
  });
}

long long File::read(void* buf, size_t n) {
  if (fd_ < 0) return -1;
  return detail::readFully(buf, n, [this](char* at, size_t count, size_t) {
    return static_cast<long long>(::read(fd_, at, count));
  });
}

bool File::writeAll(const void* buf, size_t n) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    long long w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    // A write may take fewer bytes than asked, so the loop goes on with the rest; a result of 0
    // counts as failure, or the loop might never end.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool File::seek(uint64_t offset) { return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0; }

bool File::moveTo(const std::string& from, const std::string& to, bool* keptExisting) {
  if (fd_ < 0) return false;
  if (keptExisting != nullptr) *keptExisting = false;
  // The comparison has to come before the close, since it reads through this descriptor.
  if (keptExisting != nullptr && holdsBytesOf(to)) {
    *keptExisting = true;
    return close();
  }
  // Closing first means that an error reported only at the close stops the rename.
  return close() && replaceFile(from, to);
}

bool File::placeNew(const std::string& from, const std::string& to) {
  if (fd_ < 0) return false;
  // A hard link fails on an existing name: the new name, then the old one gone.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // Both names lead to the same file here, so the descriptor stays valid when the old one goes.
  if (::unlink(from.c_str()) == 0) return true;
  ::unlink(to.c_str());
  return false;
}

bool File::removeOpen(const std::string& path) {
  if (fd_ < 0) return false;
  const bool removed = ::unlink(path.c_str()) == 0;
  // close() stands first so that the descriptor is released even when the unlink failed.
  return close() && removed;
}

bool File::setMtime(int64_t mtime) {
  if (fd_ < 0) return false;
  struct timespec t[2];
  t[0].tv_sec = t[1].tv_sec = static_cast<time_t>(mtime);
  t[0].tv_nsec = t[1].tv_nsec = 0;
  // A later write would set the modification time anew, so this belongs after the last one.
  return ::futimens(fd_, t) == 0;
}

int64_t File::size() {
  if (fd_ < 0) return -1;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

FileStatus status(const std::string& path) {
  FileStatus s;
  struct stat st;
  // stat follows links: a link to a folder counts as a folder, and one whose target is gone as not
  // existing.
  if (path.empty() || ::stat(stripTrailingSeps(path).c_str(), &st) != 0) return s;
  s.exists = true;
  s.isDir = (st.st_mode & S_IFMT) == S_IFDIR;
  // Only the owner's write bit decides: 0444 is read-only, 0644 is not.
  s.readOnly = (st.st_mode & S_IWRITE) == 0;
  s.size = static_cast<uint64_t>(st.st_size);
  s.mtime = static_cast<int64_t>(st.st_mtime);
  s.mode = static_cast<uint32_t>(st.st_mode);
  return s;
}

bool isLink(const std::string& path) {
  struct stat st;
  // With a trailing separator lstat would look at the link's target, hence the stripping.
  return ::lstat(stripTrailingSeps(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool makeDirs(const std::string& path) {
  std::string p = stripTrailingSeps(path);
  if (p.empty()) return false;
  FileStatus s = status(p);
  if (s.exists) return s.isDir;
  size_t cut = p.size();
  while (cut > 0 && !detail::isSep(p[cut - 1])) --cut;
  // For "a/b/c" cut is 4 and the parent "a/b" is made first; for "/a" (cut 1) and "a" (cut 0)
  // there is no parent to make.
  if (cut > 1 && !makeDirs(p.substr(0, cut - 1))) return false;
  if (detail::makeDir(p)) return true;
  return status(p).isDir;  // made meanwhile by someone else
}

bool detail::makeDir(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool detail::isSep(char c) { return c == '/'; }

bool removeDir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool makeReadOnly(const std::string& path) {
  FileStatus s = status(path);
  if (!s.exists) return false;
  // The mask 07777 drops the file type bits, and ~0222 takes write permission from everyone: 0755
  // becomes 0555.
  return ::chmod(path.c_str(), (s.mode & 07777) & ~0222u) == 0;
}

// Both paths must lie on one file system, as rename does not copy between two.
bool replaceFile(const std::string& from, const std::string& to) {
  // rename() replaces a file and refuses a folder (EISDIR) by itself.
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool setMtime(const std::string& path, int64_t mtime) {
  struct utimbuf t;
  t.actime = static_cast<time_t>(mtime);
  t.modtime = static_cast<time_t>(mtime);
  return ::utime(path.c_str(), &t) == 0;
}

bool pathFits(const std::string&, bool) { return true; }

bool randomBytes(void* buf, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    // May return fewer bytes than asked, so the loop asks for the rest.
    ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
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
  // Only a to z are folded, so "Sub/a" and "SUB/A" share a key. Each character goes in as four
  // bytes, lowest first: 'a' as 0x41, 0, 0, 0.
  for (unsigned char c : relative) add(static_cast<uint32_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
  return h;
}

}  // namespace zipfs
