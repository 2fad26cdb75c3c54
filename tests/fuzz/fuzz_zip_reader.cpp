// The zip reader end to end on arbitrary bytes: open, list every member, extract
// member after member (one call per index of the directory, as DUNZIP32.DLL is
// called) under every option set into one folder, so that later sets meet the
// files of earlier ones, then the whole archive with zipExtractAll on one worker
// and on several. Properties:
//  - reading a record again, from the first or by stepping over the ones before
//    it, gives the same record, and no record past a damaged one reads;
//  - nothing is ever written outside the destination;
//  - every file in a destination is a member that extracted there (no temporary
//    or half-written file stays), holding the data of the last member that
//    extracted to that path (its size and CRC);
//  - zipExtractAll on one worker gives, index by index, the answers of the
//    one-at-a-time calls, the same count of failures, the same first error and
//    the same tree; on several workers it leaves only files of listed members,
//    each with the data of one of the members of its path;
//  - the package check's reads answer known results and write nothing: the
//    layout check leaves the cursor at the first record, and a test read in
//    memory gives DUNZIP_OK for every member that extracted into a fresh folder.
#include <cstddef>
#include <cstdint>
#include <map>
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
const char* const kFolders[] = {"in.zip", "each", "fresh", "all", "parallel"};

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

bool FilePath(const ZipEntry& e, std::string* relative) {
  bool isFolder = false;
  return zipNameToRelativePath(e.name, relative, &isFolder) && !isFolder;
}

bool HasData(const std::string& data, const ZipEntry& e) {
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()),
                          static_cast<uInt>(data.size()));
  return data.size() == e.size && static_cast<uint32_t>(crc) == e.crc;
}

// The answers of the one-at-a-time extraction, as DUNZIP32.DLL gives them: one
// call per index of the directory, each reading its record and extracting it.
struct Verdict {
  std::vector<DunzipResult> each;
  uint64_t failed = 0;
  DunzipResult first = DUNZIP_OK;
};

// Extracts member after member into `destination`, for every index the
// directory counts; records in *files the member that each path last extracted
// from. A record past the one that ended the listing never reads: the walk that
// steps over records finds the damage the listing found.
Verdict ExtractEach(const std::string& archive, const std::vector<ZipEntry>& entries,
                    uint64_t count, const std::string& destination,
                    const char* pass, const ZipExtractOptions& options,
                    std::map<std::string, const ZipEntry*>* files) {
  Verdict verdict;
  ZipReader reader;
  FUZZ_CHECK(reader.open(archive) == DUNZIP_OK);
  for (uint64_t i = 0; i < count; ++i) {
    ZipEntry e;
    DunzipResult r = reader.entry(i, &e);
    FUZZ_CHECK(IsKnownResult(r) && r != DUNZIP_END);
    if (i < entries.size()) {
      FUZZ_CHECK(r == DUNZIP_OK && SameEntry(e, entries[i]));
    } else if (r == DUNZIP_OK) {
      std::fprintf(stderr, "record %llu reads past the damaged one\n",
                   static_cast<unsigned long long>(i));
      FUZZ_CHECK(r != DUNZIP_OK);
    }
    if (r == DUNZIP_OK) r = reader.extract(entries[i], destination, pass, options);
    FUZZ_CHECK(IsKnownResult(r) && r != DUNZIP_END);
    verdict.each.push_back(r);
    std::string relative;
    if (r == DUNZIP_OK && FilePath(entries[i], &relative)) (*files)[relative] = &entries[i];
  }
  for (DunzipResult r : verdict.each) {
    if (r == DUNZIP_OK) continue;
    ++verdict.failed;
    if (verdict.first == DUNZIP_OK) verdict.first = r;
  }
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
    FUZZ_CHECK(HasData(item.second.content, *member->second));
  }
}

// Every file below `destination` holds the data of one of the listed members of
// its path; there is no file of any other path.
void CheckFilesAreMembers(const std::string& destination,
                          const std::multimap<std::string, const ZipEntry*>& byPath) {
  std::map<std::string, fuzz::TreeItem> tree;
  fuzz::ListTree(destination, &tree);
  for (const auto& item : tree) {
    if (item.second.isFolder) continue;
    const auto range = byPath.equal_range(item.first);
    if (range.first == range.second) {
      std::fprintf(stderr, "file of no listed member: %s\n", item.first.c_str());
      FUZZ_CHECK(range.first != range.second);
    }
    bool found = false;
    for (auto m = range.first; m != range.second && !found; ++m) {
      found = HasData(item.second.content, *m->second);
    }
    FUZZ_CHECK(found);
  }
}

// Nothing but the archive and the destinations stands in the scratch root.
void CheckNothingOutside() {
  DIR* dir = opendir(fuzz::ScratchRoot().c_str());
  FUZZ_CHECK(dir != nullptr);
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool known = false;
    for (const char* folder : kFolders) known = known || name == folder;
    if (!known) std::fprintf(stderr, "written outside the destination: %s\n", name.c_str());
    FUZZ_CHECK(known);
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
  for (uint64_t i = 0;; ++i) {
    ZipEntry e;
    const DunzipResult r = reader.entry(i, &e);
    FUZZ_CHECK(IsKnownResult(r));
    if (r != DUNZIP_OK) break;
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
  const uint64_t count = reader.entryCount();
  if (count > kMaxMembers || total > kMaxTotalBytes) return 0;
  std::multimap<std::string, const ZipEntry*> byPath;
  for (const ZipEntry& e : entries) {
    std::string relative;
    if (FilePath(e, &relative)) byPath.emplace(relative, &e);
  }

  // One folder through every option set: later sets meet earlier files, read-only
  // ones included.
  const std::string each = fuzz::FreshFolder("each");
  std::map<std::string, const ZipEntry*> files;
  for (int bits = 0; bits < 16; ++bits) {
    ExtractEach(archive, entries, count, each,
                bits == 5 ? nullptr : kPassPhrase, OptionSet(bits), &files);
    CheckFiles(each, files);
    CheckNothingOutside();
  }

  // zipExtractAll against the one-at-a-time loop, both into fresh folders.
  const ZipExtractOptions defaults;
  std::map<std::string, const ZipEntry*> freshFiles;
  const std::string fresh = fuzz::FreshFolder("fresh");
  const Verdict expected =
      ExtractEach(archive, entries, count, fresh, kPassPhrase, defaults, &freshFiles);
  {
    ZipReader checked;
    FUZZ_CHECK(checked.open(archive) == DUNZIP_OK);
    FUZZ_CHECK(IsKnownResult(checked.checkLayout()));
    ZipEntry first;
    FUZZ_CHECK(entries.empty() || (checked.entry(0, &first) == DUNZIP_OK && SameEntry(first, entries[0])));
    const ZipCipher keys(kPassPhrase);
    for (size_t i = 0; i < entries.size(); ++i) {
      const DunzipResult tested = checked.test(entries[i], &keys);
      FUZZ_CHECK(IsKnownResult(tested) && tested != DUNZIP_END);
      if (expected.each[i] == DUNZIP_OK && tested != DUNZIP_OK) {
        std::fprintf(stderr, "member %zu extracted, but its test read answers %d\n", i, tested);
      }
      FUZZ_CHECK(expected.each[i] != DUNZIP_OK || tested == DUNZIP_OK);
    }
    CheckNothingOutside();
  }
  for (int threads : {1, 3}) {
    const std::string folder = fuzz::FreshFolder(threads == 1 ? "all" : "parallel");
    uint64_t failed = 0;
    std::vector<DunzipResult> results;
    const DunzipResult whole =
        zipExtractAll(archive, folder, kPassPhrase, threads, defaults, &failed, &results);
    FUZZ_CHECK(IsKnownResult(whole) && whole != DUNZIP_END);
    CheckNothingOutside();
    CheckFilesAreMembers(folder, byPath);
    // On several workers, members whose paths meet (a file "a" and a file
    // "a/b") may come in either order, and so may their answers.
    if (threads > 1) continue;
    FUZZ_CHECK(whole == expected.first);
    FUZZ_CHECK(failed == expected.failed);
    FUZZ_CHECK(results.size() == expected.each.size());
    for (size_t i = 0; i < expected.each.size(); ++i) {
      if (results[i] != expected.each[i]) {
        std::fprintf(stderr, "member %zu: %d, one at a time %d\n", i, results[i], expected.each[i]);
      }
      FUZZ_CHECK(results[i] == expected.each[i]);
    }
    CheckFiles(folder, freshFiles);
    std::map<std::string, fuzz::TreeItem> one, other;
    fuzz::ListTree(fresh, &one);
    fuzz::ListTree(folder, &other);
    FUZZ_CHECK(one.size() == other.size());
    for (const auto& item : one) {
      const auto same = other.find(item.first);
      if (same == other.end()) std::fprintf(stderr, "not extracted: %s\n", item.first.c_str());
      FUZZ_CHECK(same != other.end() && same->second.isFolder == item.second.isFolder &&
                 same->second.content == item.second.content);
    }
  }
  return 0;
}
