// The zip reader end to end on arbitrary bytes: open, list every member, extract
// every member one at a time under every option set into one folder (so later
// sets meet the files of earlier ones), then the whole archive with zipExtractAll.
// Properties:
//  - listing the members again from the first gives the same records;
//  - nothing is ever written outside the destination;
//  - every file in the destination is a member that extracted (no temporary or
//    half-written file stays), holding the data of the last member that extracted
//    to that path (its size and CRC);
//  - zipExtractAll with one worker gives the verdict and the tree of the
//    one-at-a-time loop (failures counted, first error, the same files), and with
//    several workers leaves only files of the members listed.
// QEL_FUZZ_NO_VERDICT=1 leaves out the comparisons of the two ways, to fuzz on
// past a known difference between them.
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/fuzz/fuzz_support.h"
#include "ziplib/zip_names.h"
#include "ziplib/zip_reader.h"

namespace {

// Archives are extracted only this far, so that a small input cannot make the
// run write gigabytes: members beyond the count, or beyond the sum of sizes,
// are listed only.
constexpr size_t kMaxMembers = 64;
constexpr uint64_t kMaxTotalBytes = 4u << 20;
const char kPassPhrase[] = "qw_mpf";

bool IsKnownResult(DunzipResult r) {
  return r == DUNZIP_OK || r == DUNZIP_END || (r >= DUNZIP_ERR_RECORD && r <= DUNZIP_ERR_EXISTS);
}

bool SameEntry(const ZipEntry& a, const ZipEntry& b) {
  return a.name == b.name && a.madeBy == b.madeBy && a.flags == b.flags && a.method == b.method &&
         a.modTime == b.modTime && a.modDate == b.modDate && a.crc == b.crc &&
         a.externalAttributes == b.externalAttributes && a.compressedSize == b.compressedSize &&
         a.size == b.size && a.localHeaderOffset == b.localHeaderOffset;
}

ZipExtractOptions OptionSet(int bits) {
  ZipExtractOptions options;
  options.overwrite = (bits & 1) != 0;
  options.restoreTimes = (bits & 2) != 0;
  options.restoreReadOnly = (bits & 4) != 0;
  options.makeFolders = (bits & 8) != 0;
  return options;
}

// The one-at-a-time extraction of the listed members into `destination`, as
// DUNZIP32.DLL does it; records what extracted where. Returns the number of
// members that failed and their first error.
struct Verdict {
  uint64_t failed = 0;
  DunzipResult first = DUNZIP_OK;
};

Verdict ExtractEach(const std::string& archive, const std::vector<ZipEntry>& entries,
                    DunzipResult listEnd, const std::string& destination, const char* pass,
                    const ZipExtractOptions& options, std::map<std::string, const ZipEntry*>* files) {
  Verdict verdict;
  ZipReader reader;
  FUZZ_CHECK(reader.open(archive) == DUNZIP_OK);
  auto fail = [&](DunzipResult r) {
    ++verdict.failed;
    if (verdict.first == DUNZIP_OK) verdict.first = r;
  };
  for (const ZipEntry& e : entries) {
    const DunzipResult r = reader.extract(e, destination, pass, options);
    FUZZ_CHECK(IsKnownResult(r) && r != DUNZIP_END);
    if (r != DUNZIP_OK) {
      fail(r);
      continue;
    }
    std::string relative;
    bool isFolder = false;
    FUZZ_CHECK(zipNameToRelativePath(e.name, &relative, &isFolder));
    if (!isFolder) (*files)[relative] = &e;
  }
  // A damaged record ends the listing: the loop stops there with that error.
  if (listEnd != DUNZIP_END) fail(listEnd);
  return verdict;
}

// Every file below `destination` is one that extracted, with its member's data.
void CheckFiles(const std::string& destination,
                const std::map<std::string, const ZipEntry*>& files) {
  std::map<std::string, fuzz::TreeItem> tree;
  fuzz::ListTree(destination, &tree);
  for (const auto& item : tree) {
    if (item.second.isFolder) continue;
    const auto member = files.find(item.first);
    if (member == files.end()) {
      std::fprintf(stderr, "file that no member extracted to: %s\n", item.first.c_str());
    }
    FUZZ_CHECK(member != files.end());
    const std::string& data = item.second.content;
    FUZZ_CHECK(data.size() == member->second->size);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()),
                            static_cast<uInt>(data.size()));
    FUZZ_CHECK(static_cast<uint32_t>(crc) == member->second->crc);
  }
}

// Nothing but the scratch root's own folders and the archive stands beside the
// destinations.
void CheckNothingOutside() {
  std::map<std::string, fuzz::TreeItem> top;
  DIR* dir = opendir(fuzz::ScratchRoot().c_str());
  FUZZ_CHECK(dir != nullptr);
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name != "in.zip" && name != "each" && name != "fresh" && name != "all" &&
        name != "parallel") {
      std::fprintf(stderr, "written outside the destination: %s\n", name.c_str());
    }
    FUZZ_CHECK(name == "in.zip" || name == "each" || name == "fresh" || name == "all" ||
               name == "parallel");
  }
  closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = fuzz::ScratchRoot() + "/in.zip";
  FUZZ_CHECK(fuzz::WriteWholeFile(archive, std::string(reinterpret_cast<const char*>(data), size)));

  ZipReader reader;
  const DunzipResult opened = reader.open(archive);
  FUZZ_CHECK(IsKnownResult(opened));
  if (opened != DUNZIP_OK) {
    const std::string all = fuzz::FreshFolder("all");
    uint64_t failed = 0;
    FUZZ_CHECK(zipExtractAll(archive, all, kPassPhrase, 1, ZipExtractOptions(), &failed) == opened);
    return 0;
  }

  // List every member; a second walk from the first gives the same records.
  std::vector<ZipEntry> entries;
  DunzipResult listEnd = DUNZIP_END;
  for (uint64_t i = 0;; ++i) {
    ZipEntry e;
    const DunzipResult r = reader.entry(i, &e);
    FUZZ_CHECK(IsKnownResult(r));
    if (r != DUNZIP_OK) {
      listEnd = r;
      break;
    }
    entries.push_back(std::move(e));
  }
  FUZZ_CHECK(entries.size() <= reader.entryCount());
  for (size_t i = 0; i < entries.size(); i += 1 + entries.size() / 4) {
    ZipEntry again;
    FUZZ_CHECK(reader.entry(i, &again) == DUNZIP_OK);
    FUZZ_CHECK(SameEntry(again, entries[i]));
  }

  uint64_t total = 0;
  for (const ZipEntry& e : entries) total += e.size > kMaxTotalBytes ? kMaxTotalBytes + 1 : e.size;
  if (entries.size() > kMaxMembers || total > kMaxTotalBytes) return 0;

  // One folder through every option set: later sets meet earlier files, read-only
  // ones included.
  const std::string each = fuzz::FreshFolder("each");
  std::map<std::string, const ZipEntry*> files;
  for (int bits = 0; bits < 16; ++bits) {
    ExtractEach(archive, entries, listEnd, each, bits == 5 ? nullptr : kPassPhrase,
                OptionSet(bits), &files);
    CheckFiles(each, files);
    CheckNothingOutside();
  }

  // zipExtractAll with one worker: the verdict and tree of the one-at-a-time loop.
  static const bool compareVerdicts = std::getenv("QEL_FUZZ_NO_VERDICT") == nullptr;
  const ZipExtractOptions defaults;
  std::map<std::string, const ZipEntry*> freshFiles;
  const std::string fresh = fuzz::FreshFolder("fresh");
  const Verdict expected =
      ExtractEach(archive, entries, listEnd, fresh, kPassPhrase, defaults, &freshFiles);
  const std::string all = fuzz::FreshFolder("all");
  uint64_t failed = 0;
  const DunzipResult whole = zipExtractAll(archive, all, kPassPhrase, 1, defaults, &failed);
  CheckFiles(all, freshFiles);
  if (compareVerdicts) {
    FUZZ_CHECK(whole == expected.first);
    FUZZ_CHECK(failed == expected.failed);
    std::map<std::string, fuzz::TreeItem> one, other;
    fuzz::ListTree(fresh, &one);
    fuzz::ListTree(all, &other);
    FUZZ_CHECK(one.size() == other.size());
    for (const auto& item : one) {
      const auto same = other.find(item.first);
      if (same == other.end()) std::fprintf(stderr, "not extracted: %s\n", item.first.c_str());
      FUZZ_CHECK(same != other.end() && same->second.isFolder == item.second.isFolder &&
                 same->second.content == item.second.content);
    }
  }

  // Several workers: the same members' files and nothing else.
  const std::string parallel = fuzz::FreshFolder("parallel");
  std::map<std::string, const ZipEntry*> anyFiles;
  for (const ZipEntry& e : entries) {
    std::string relative;
    bool isFolder = false;
    if (zipNameToRelativePath(e.name, &relative, &isFolder) && !isFolder) anyFiles[relative] = &e;
  }
  zipExtractAll(archive, parallel, kPassPhrase, 3, defaults, &failed);
  std::map<std::string, fuzz::TreeItem> tree;
  fuzz::ListTree(parallel, &tree);
  for (const auto& item : tree) {
    if (!compareVerdicts || item.second.isFolder || anyFiles.count(item.first) == 1) continue;
    std::fprintf(stderr, "file that is no member's: %s\n", item.first.c_str());
    FUZZ_CHECK(anyFiles.count(item.first) == 1);
  }
  CheckNothingOutside();
  return 0;
}
