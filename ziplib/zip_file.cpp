// The zip core's file layer (see zip_file.h): the parts that are the same on
// both platforms, over the layer's own calls.  What each platform does its own
// way is in zip_file_win.cpp and zip_file_posix.cpp.
#include "zip_file.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>

namespace zipfs {
namespace {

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

bool File::createUnique(const std::string& prefix, const std::string& suffix, std::string* path) {
  return makeUnique(prefix, suffix, path, [this](const std::string& name) { return createNew(name); });
}

bool File::writeAt(uint64_t offset, const void* buf, size_t n) {
  return seek(offset) && writeAll(buf, n);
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

bool makeUniqueDir(const std::string& prefix, const std::string& suffix, std::string* path) {
  return makeUnique(prefix, suffix, path, [](const std::string& name) { return detail::makeDir(name); });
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

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (detail::isSep(dir.back())) return dir + name;
  return dir + kSep + name;
}

}  // namespace zipfs
