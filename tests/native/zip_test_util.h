// Helpers of the native zip tests: a scratch folder, running Info-ZIP, reading
// files and listing trees.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "framework/file_io.h"

namespace fs = std::filesystem;

// The zip fixtures of the build tree (build/fixtures/zip, made by the target
// zip_fixtures), found beside the test program's folder build/bin.
inline fs::path zipFixtureDir() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "fixtures" / "zip";
}

// A fresh folder below the system temp folder, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "ziptest.XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(path_, ec))
      if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Runs a shell command; its exit status.
inline int shell(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The file's bytes; empty when it cannot be read.
inline std::string readAll(const fs::path& p) {
  std::string bytes;
  ReadWholeFile(p.string(), &bytes);
  return bytes;
}

inline void writeAll(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// Every path below root, relative, folders with a trailing '/'; links marked "@".
inline std::set<std::string> treeOf(const fs::path& root) {
  std::set<std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (e.is_symlink()) rel += "@";
    else if (e.is_directory()) rel += "/";
    out.insert(rel);
  }
  return out;
}

// True if diff -r finds the two trees the same.
inline bool sameTree(const fs::path& a, const fs::path& b) {
  return shell("diff -r " + quoted(a.string()) + " " + quoted(b.string()) + " >/dev/null") == 0;
}

// Deterministic bytes: text-like when compressible, else noise.
inline std::string sampleData(size_t size, unsigned seed, bool compressible) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = compressible ? "abcdefgh \n"[(x >> 16) % 10] : static_cast<char>(x >> 23);
  }
  return s;
}

// A source tree with the shapes that matter: a file of several MB (half
// incompressible, half compressible), folders, zero-length files, an empty
// folder, a name with blanks. `bigHalf` is the size of each half of the big
// file; `seed` picks the data.
inline void makeSourceTree(const fs::path& root, size_t bigHalf, unsigned seed) {
  writeAll(root / "big.bin", sampleData(bigHalf, seed, false) + sampleData(bigHalf, seed + 1, true));
  writeAll(root / "top.txt", "top\n");
  writeAll(root / "empty.txt", "");
  writeAll(root / "sub" / "a.txt", sampleData(70000, seed + 2, true));
  writeAll(root / "sub" / "deep" / "empty2.dat", "");
  writeAll(root / "sub" / "deep" / "noise.bin", sampleData(300001, seed + 3, false));
  writeAll(root / "with blanks" / "read me.txt", "blanks\n");
  fs::create_directories(root / "emptydir");
}
