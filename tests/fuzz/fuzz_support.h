// What the fuzz targets share: a scratch folder of their own process (in
// /dev/shm when there is one, so that file-system work stays in memory), whole
// files written (and read with the product's ReadWholeFile), folder trees listed
// and removed, and the check that turns a broken property into a crash libFuzzer
// keeps. Native (POSIX) only.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "framework/file_io.h"

// A property of the code under test that does not hold: the input is a finding.
#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, \
                   #condition);                                                     \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace fuzz {

// Removes a file or a folder tree (links are removed, never followed).
inline void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") RemoveTree(path + "/" + name);
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// This process's scratch folder, made empty on first use and removed at exit.
inline const std::string& ScratchRoot() {
  static const std::string root = [] {
    const char* base = std::getenv("QEL_FUZZ_SCRATCH");
    std::string folder = base != nullptr && *base != '\0' ? base
                         : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                         : "/tmp";
    mkdir(folder.c_str(), 0700);  // when QEL_FUZZ_SCRATCH names a new folder
    folder += "/qel_fuzz_" + std::to_string(getpid());
    RemoveTree(folder);
    mkdir(folder.c_str(), 0700);
    std::atexit([] { RemoveTree(ScratchRoot()); });
    return folder;
  }();
  return root;
}

// An empty folder below the scratch root.
inline std::string FreshFolder(const std::string& name) {
  const std::string folder = ScratchRoot() + "/" + name;
  RemoveTree(folder);
  mkdir(folder.c_str(), 0700);
  return folder;
}

inline bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// One thing found in a tree: a folder, or a file with its content.
struct TreeItem {
  bool isFolder = false;
  std::string content;
};

// Everything below `folder`, by path relative to it ('/' separators). Links and
// other special files are listed as files with the content "<special>".
inline void ListTree(const std::string& folder, std::map<std::string, TreeItem>* items,
                     const std::string& prefix = std::string()) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    const std::string relative = prefix + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    TreeItem& item = (*items)[relative];
    if (S_ISDIR(st.st_mode)) {
      item.isFolder = true;
      ListTree(path, items, relative + "/");
    } else if (S_ISREG(st.st_mode)) {
      ReadWholeFile(path, &item.content);
    } else {
      item.content = "<special>";
    }
  }
  closedir(dir);
}

}  // namespace fuzz
