// The zip core's small file layer: files by descriptor with positioned reads,
// folders, renames and file status, over POSIX calls natively and the C runtime's
// _open/_read family on Windows (narrow paths, '\' separators); new files and
// their renames use Win32 calls there.  This header needs no windows.h.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zipfs {

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// An open file descriptor, closed when it goes out of scope.
class File {
 public:
  File() = default;
  ~File() { close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;

  bool openRead(const std::string& path);
  // Creates a new file; fails if the name exists already.
  bool createNew(const std::string& path);
  // Creates a new file named prefix + 16 random hexadecimal digits + suffix, never
  // an existing one (a few names are tried); its path in *path.
  bool createUnique(const std::string& prefix, const std::string& suffix, std::string* path);
  // Creates or truncates.
  bool createTrunc(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  bool close();  // false if the final close reported an error

  // Reads up to n bytes at offset; returns the count read (short at the end), -1 on error.
  long long readAt(uint64_t offset, void* buf, size_t n);
  // Reads exactly n bytes at offset.
  bool readFullAt(uint64_t offset, void* buf, size_t n) {
    return readAt(offset, buf, n) == static_cast<long long>(n);
  }
  // Sequential read from the current position; returns count, 0 at end, -1 on error.
  long long read(void* buf, size_t n);
  bool writeAll(const void* buf, size_t n);
  bool writeAt(uint64_t offset, const void* buf, size_t n);
  bool seek(uint64_t offset);
  int64_t size();
  // Closes the file made by createNew at `from` and gives it the name `to`, as
  // replaceFile does (an existing "to" is replaced only after a good close);
  // false (and "to" as it was) if either fails.  With keptExisting, an existing
  // file "to" that already holds this file's bytes (holdsBytesOf) is left as it
  // is, its time and attributes too: *keptExisting is then true, the answer
  // true, and `from` is still there, closed, for the caller to remove.
  bool moveTo(const std::string& from, const std::string& to, bool* keptExisting = nullptr);
  // Whether the file at `path` holds exactly the bytes of this open file (made
  // by createNew or opened for reading): the sizes first, and only when those
  // are equal the bytes, side by side up to the first that differs.  False when
  // `path` cannot be read, is a folder or is a link (isLink).
  bool holdsBytesOf(const std::string& path);
  // Gives the file made by createNew at `from` the name `to` only when nothing
  // has that name, and keeps it open; false (and nothing changed) otherwise.
  bool placeNew(const std::string& from, const std::string& to);
  // Deletes this open file, now at `path`, and closes it.
  bool removeOpen(const std::string& path);
  // Gives the open file a modification (and access) time, seconds since 1970.
  bool setMtime(int64_t mtime);

 private:
  int fd_ = -1;
};

struct FileStatus {
  bool exists = false;
  bool isDir = false;
  bool readOnly = false;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970
  uint32_t mode = 0;  // st_mode (permission bits as the platform keeps them)
};

FileStatus status(const std::string& path);
// Whether `path` is a link (a symbolic link; on Windows any reparse point): a
// name that is replaced as it is, never compared or written through.
bool isLink(const std::string& path);
// Creates path and every missing parent; true if it is a folder afterwards.
bool makeDirs(const std::string& path);
bool removeFile(const std::string& path);
// Makes a new folder named prefix + 16 random hexadecimal digits + suffix, never
// an existing one (a few names are tried); its path in *path.
bool makeUniqueDir(const std::string& prefix, const std::string& suffix, std::string* path);
// Removes an empty folder.
bool removeDir(const std::string& path);
bool makeReadOnly(const std::string& path);
// Renames from onto to, replacing an existing file "to" (a read-only one too) but
// never a folder.  The replacement is one rename: at every moment the name holds
// the old file or the new one, and nothing else is made beside it.  On failure
// "to" is as it was.  When "to" does not exist this is one rename, with no
// look-up of "to" before it.
bool replaceFile(const std::string& from, const std::string& to);
// False if Windows cannot use the path without an extended-length prefix: a file
// path over 259 characters, a folder path over 247 (MAX_PATH less room for an 8.3
// name).  Always true natively.
bool pathFits(const std::string& path, bool isFolder);
// Fills buf with n bytes from the system's random source; false if it has none.
bool randomBytes(void* buf, size_t n);
bool setMtime(const std::string& path, int64_t mtime);
// Names in a folder (not "." and ".."), sorted; false if it cannot be listed.
bool listDir(const std::string& path, std::vector<std::string>& names);
// A key for a relative path (below one folder): equal for any two paths the file
// system takes for the same name, as Windows compares names without regard to
// case (natively the same rule, which only makes more names alike).  Seldom, two
// different names share a key.
uint64_t nameKey(const std::string& relative);
// Joins a folder and a relative name with the platform's separator.
std::string join(const std::string& dir, const std::string& name);

// For the layer's own files only: zip_file.cpp holds what both platforms share,
// zip_file_win.cpp or zip_file_posix.cpp what each does its own way.
namespace detail {

// Makes one folder; fails if the name is taken or the parent is missing.
bool makeDir(const std::string& path);
// Whether c separates a path's names: '/', and on Windows '\\' too.
bool isSep(char c);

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

}  // namespace detail

}  // namespace zipfs
