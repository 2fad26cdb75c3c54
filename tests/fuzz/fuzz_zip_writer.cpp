// The zip writer round trip: the input describes a small tree (folders, files
// with arbitrary names and contents, the level and a pass phrase); it is written
// with DZIP32.DLL's command (zipRunCommand) and read back with zipExtractAll.
// Properties:
//  - the writer refuses the tree (DZIP_ERR_NAME) exactly when a name in it
//    cannot be stored safely, and then leaves no archive and no temporary file;
//  - otherwise every member extracts, and the tree read back is the tree
//    written: the same folders, files, contents and modification times.
#include <sys/stat.h>
#include <utime.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "ziplib/zip_names.h"
#include "ziplib/zip_reader.h"
#include "ziplib/zip_writer.h"

namespace {

constexpr int kMaxItems = 12;
constexpr time_t kTime = 981173106;  // 2001-02-03 04:05:06 UTC, an even second

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  uint8_t Byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }
  std::string Bytes(size_t count) {
    if (count > n_) count = n_;
    std::string out(reinterpret_cast<const char*>(p_), count);
    p_ += count;
    n_ -= count;
    return out;
  }
  bool Empty() const { return n_ == 0; }

 private:
  const uint8_t* p_;
  size_t n_;
};

// A stored name the writer must accept: what zipNameToRelativePath takes,
// with '/' separators only.
bool Storable(const std::string& stored) {
  std::string relative;
  bool isFolder = false;
  return stored.find('\\') == std::string::npos &&
         zipNameToRelativePath(stored, &relative, &isFolder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t settings = in.Byte();
  const int level = (settings & 0x0f) % 11 - 1;  // -1 .. 9
  std::string pass;
  if (settings & 0x10) {
    pass = in.Bytes(1 + in.Byte() % 8);
    for (char& c : pass) {
      if (c == '\0') c = 'x';
    }
  }

  // The tree: folders ("" is the root) and files below them.
  const std::string src = fuzz::FreshFolder("src");
  std::vector<std::string> folders = {""};
  bool storable = true;
  for (int item = 0; item < kMaxItems && !in.Empty(); ++item) {
    const uint8_t kind = in.Byte();
    const std::string& parent = folders[(kind >> 1) % folders.size()];
    std::string name = in.Bytes(1 + in.Byte() % 12);
    for (char& c : name) {
      if (c == '/' || c == '\0') c = '_';
    }
    const std::string relative = parent.empty() ? name : parent + "/" + name;
    const std::string path = src + "/" + relative;
    struct stat st;
    if (name == "." || name == ".." || lstat(path.c_str(), &st) == 0) continue;
    if (kind & 1) {
      if (mkdir(path.c_str(), 0700) != 0) continue;
      folders.push_back(relative);
      storable = storable && Storable(relative + "/");
    } else {
      const std::string piece = in.Bytes(in.Byte());
      const int repeats = 1 + in.Byte() % 64;
      std::string content;
      for (int i = 0; i < repeats; ++i) content += piece;
      if (!fuzz::WriteWholeFile(path, content)) continue;
      const struct utimbuf times = {kTime, kTime};
      utime(path.c_str(), &times);
      storable = storable && Storable(relative);
    }
  }

  const std::string archive = fuzz::ScratchRoot() + "/out.zip";
  fuzz::RemoveTree(archive);
  DzipCommand command{};
  command.structSize = sizeof command;
  command.archive = archive.c_str();
  command.rootFolder = src.c_str();
  command.passPhrase = pass.empty() ? nullptr : pass.c_str();
  command.level = level;
  const DzipResult written = zipRunCommand(command);
  if (!storable) {
    FUZZ_CHECK(written == DZIP_ERR_NAME);
    std::map<std::string, fuzz::TreeItem> top;
    fuzz::ListTree(fuzz::ScratchRoot(), &top);
    for (const auto& item : top) {
      FUZZ_CHECK(item.first == "src" || item.first.compare(0, 4, "src/") == 0 ||
                 item.first == "dst" || item.first.compare(0, 4, "dst/") == 0);
    }
    return 0;
  }
  FUZZ_CHECK(written == DZIP_OK);

  const std::string dst = fuzz::FreshFolder("dst");
  uint64_t failed = 0;
  FUZZ_CHECK(zipExtractAll(archive, dst, command.passPhrase, 2, ZipExtractOptions(), &failed) ==
             DUNZIP_OK);
  FUZZ_CHECK(failed == 0);
  std::map<std::string, fuzz::TreeItem> before, after;
  fuzz::ListTree(src, &before);
  fuzz::ListTree(dst, &after);
  FUZZ_CHECK(before.size() == after.size());
  for (const auto& item : before) {
    const auto back = after.find(item.first);
    FUZZ_CHECK(back != after.end());
    FUZZ_CHECK(back->second.isFolder == item.second.isFolder);
    FUZZ_CHECK(back->second.content == item.second.content);
    if (!item.second.isFolder) {
      struct stat st;
      FUZZ_CHECK(stat((dst + "/" + item.first).c_str(), &st) == 0 && st.st_mtime == kTime);
    }
  }

  // The archive lists one member per item of the tree.
  ZipReader reader;
  FUZZ_CHECK(reader.open(archive) == DUNZIP_OK);
  FUZZ_CHECK(reader.entryCount() == before.size());
  return 0;
}
