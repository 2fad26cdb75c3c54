// Zip archive reader; see zip_reader.h.
#include "zip_reader.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "zip_crypt.h"
#include "zip_names.h"

namespace {

constexpr size_t kCursorWindow = 64 * 1024;
constexpr size_t kInBuffer = 256 * 1024;
constexpr size_t kOutBuffer = 256 * 1024;
constexpr uint32_t kSigLocal = 0x04034b50;
constexpr uint32_t kSigCentral = 0x02014b50;
constexpr uint32_t kSigEnd = 0x06054b50;
constexpr uint32_t kSigEnd64 = 0x06064b50;
constexpr uint32_t kSigLocator64 = 0x07064b50;

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t get64(const uint8_t* p) {
  return static_cast<uint64_t>(get32(p)) | (static_cast<uint64_t>(get32(p + 4)) << 32);
}

// A temporary file in a folder that is removed unless kept.  Its name, "~dz" and
// 16 random hexadecimal digits, is made with O_EXCL (CREATE_NEW): no member name
// can be known in advance to meet it, and an existing file is never opened as one.
class TempFile {
 public:
  explicit TempFile(const std::string& folder) {
    if (!file.createUnique(zipfs::join(folder, "~dz"), ".tmp", &path_)) path_.clear();
  }
  ~TempFile() {
    file.close();
    if (!kept_ && !path_.empty()) zipfs::removeFile(path_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return !path_.empty() && file.isOpen(); }
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

  zipfs::File file;

 private:
  std::string path_;
  bool kept_ = false;
};

std::string parentOf(const std::string& relative) {
  size_t cut = relative.find_last_of(zipfs::kSep);
  return cut == std::string::npos ? std::string() : relative.substr(0, cut);
}

}  // namespace

bool ZipEntry::isSymbolicLink() const {
  const uint32_t mode = externalAttributes >> 16;
  return (madeBy >> 8) == 3 && (mode & 0170000) == 0120000;
}

bool ZipEntry::isReadOnly() const {
  if ((madeBy >> 8) == 3) {
    const uint32_t mode = externalAttributes >> 16;
    return mode != 0 && (mode & 0200) == 0;
  }
  return (externalAttributes & 1) != 0;  // DOS read-only attribute
}

int64_t ZipEntry::modificationTime() const {
  std::tm t{};
  t.tm_year = ((modDate >> 9) & 0x7f) + 80;
  t.tm_mon = ((modDate >> 5) & 0x0f) - 1;
  t.tm_mday = modDate & 0x1f;
  t.tm_hour = (modTime >> 11) & 0x1f;
  t.tm_min = (modTime >> 5) & 0x3f;
  t.tm_sec = (modTime & 0x1f) * 2;
  t.tm_isdst = -1;
  if (t.tm_mon < 0) t.tm_mon = 0;
  if (t.tm_mday == 0) t.tm_mday = 1;
  return static_cast<int64_t>(std::mktime(&t));
}

ZipReader::~ZipReader() {
  if (zsReady_) inflateEnd(&zs_);
}

DunzipResult ZipReader::open(const std::string& path) {
  count_ = 0;
  cdBufLen_ = 0;
  nextIndex_ = 0;
  if (!file_.openRead(path)) return DUNZIP_ERR_OPEN;
  int64_t size = file_.size();
  if (size < 0) return DUNZIP_ERR_OPEN;
  fileSize_ = static_cast<uint64_t>(size);
  DunzipResult r = findCentralDirectory();
  nextOffset_ = cdOffset_;
  if (r == DUNZIP_OK) r = checkDataRanges();
  if (r != DUNZIP_OK) {
    count_ = 0;
    file_.close();
    return r;
  }
  nextIndex_ = 0;
  nextOffset_ = cdOffset_;
  return DUNZIP_OK;
}

DunzipResult ZipReader::checkDataRanges() {
  // Each member's local header and data, [header, data end), from its central
  // record and its local header's name and extra lengths.  Ranges that overlap
  // (several records pointing into the same data: a small archive that writes
  // gigabytes) or that run into the central directory make the archive refused
  // before anything is written.  A record or a local header that cannot be read
  // is left to that member's own extraction.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  ranges.reserve(static_cast<size_t>(count_ < 65536 ? count_ : 65536));
  for (uint64_t i = 0; i < count_; ++i) {
    ZipEntry e;
    if (entry(i, &e) != DUNZIP_OK) break;
    uint8_t local[30];
    if (!file_.readFullAt(e.localHeaderOffset, local, sizeof local) || get32(local) != kSigLocal) continue;
    const uint64_t data = e.localHeaderOffset + 30 + get16(local + 26) + get16(local + 28);
    const uint64_t end = data + e.compressedSize;
    if (end < data || end > cdOffset_) return DUNZIP_ERR_FORMAT;
    ranges.emplace_back(e.localHeaderOffset, end);
  }
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) return DUNZIP_ERR_FORMAT;
  return DUNZIP_OK;
}

DunzipResult ZipReader::findCentralDirectory() {
  if (fileSize_ < 22) return DUNZIP_ERR_FORMAT;
  const uint64_t tailLen = fileSize_ < 22 + 65535 ? fileSize_ : 22 + 65535;
  std::vector<uint8_t> tail(static_cast<size_t>(tailLen));
  const uint64_t tailStart = fileSize_ - tailLen;
  if (!file_.readFullAt(tailStart, tail.data(), tail.size())) return DUNZIP_ERR_OPEN;
  long long at = -1;
  for (long long i = static_cast<long long>(tail.size()) - 22; i >= 0; --i) {
    const uint8_t* p = tail.data() + i;
    if (get32(p) == kSigEnd && static_cast<uint64_t>(i) + 22 + get16(p + 20) <= tail.size()) {
      at = i;
      break;
    }
  }
  if (at < 0) return DUNZIP_ERR_FORMAT;
  const uint8_t* e = tail.data() + at;
  const uint64_t endPos = tailStart + static_cast<uint64_t>(at);
  if (get16(e + 4) != 0 || get16(e + 6) != 0) return DUNZIP_ERR_FORMAT;  // split archive
  count_ = get16(e + 10);
  cdSize_ = get32(e + 12);
  cdOffset_ = get32(e + 16);
  uint64_t cdLimit = endPos;

  // A ZIP64 end record, if there is one, is named by the locator just before.
  if (endPos >= 20) {
    uint8_t loc[20];
    if (file_.readFullAt(endPos - 20, loc, sizeof loc) && get32(loc) == kSigLocator64) {
      const uint64_t rec = get64(loc + 8);
      uint8_t z[56];
      if (get32(loc + 4) != 0 || rec + 56 > endPos - 20 || !file_.readFullAt(rec, z, sizeof z) ||
          get32(z) != kSigEnd64)
        return DUNZIP_ERR_FORMAT;
      if (get32(z + 16) != 0 || get32(z + 20) != 0) return DUNZIP_ERR_FORMAT;
      count_ = get64(z + 32);
      cdSize_ = get64(z + 40);
      cdOffset_ = get64(z + 48);
      cdLimit = rec;
    }
  }
  if (cdOffset_ > cdLimit || cdSize_ > cdLimit - cdOffset_) return DUNZIP_ERR_FORMAT;
  if (count_ > cdSize_ / 46) return DUNZIP_ERR_FORMAT;
  return DUNZIP_OK;
}

bool ZipReader::fill(uint64_t offset, size_t len) {
  if (offset >= cdBufStart_ && offset + len <= cdBufStart_ + cdBufLen_) return true;
  const uint64_t cdEnd = cdOffset_ + cdSize_;
  if (offset > cdEnd || len > cdEnd - offset) return false;
  size_t want = len > kCursorWindow ? len : kCursorWindow;
  if (want > cdEnd - offset) want = static_cast<size_t>(cdEnd - offset);
  if (cdBuf_.size() < want) cdBuf_.resize(want);
  cdBufLen_ = 0;
  if (!file_.readFullAt(offset, cdBuf_.data(), want)) return false;
  cdBufStart_ = offset;
  cdBufLen_ = want;
  return true;
}

DunzipResult ZipReader::parseRecord(uint64_t offset, ZipEntry* out, uint64_t* recordLength) {
  if (!fill(offset, 46)) return DUNZIP_ERR_FORMAT;
  const uint8_t* p = cdBuf_.data() + (offset - cdBufStart_);
  if (get32(p) != kSigCentral) return DUNZIP_ERR_FORMAT;
  const size_t nameLen = get16(p + 28), extraLen = get16(p + 30), commentLen = get16(p + 32);
  const size_t total = 46 + nameLen + extraLen + commentLen;
  *recordLength = total;
  // A record is read whole also when the walk only steps over it: a damaged
  // record then refuses every later member alike, whichever index is asked for.
  const uint16_t disk = get16(p + 34);
  if (disk != 0 && disk != 0xffff) return DUNZIP_ERR_FORMAT;
  if (!fill(offset, total)) return DUNZIP_ERR_FORMAT;
  p = cdBuf_.data() + (offset - cdBufStart_);
  ZipEntry e;
  e.madeBy = get16(p + 4);
  e.flags = get16(p + 8);
  e.method = get16(p + 10);
  e.modTime = get16(p + 12);
  e.modDate = get16(p + 14);
  e.crc = get32(p + 16);
  e.compressedSize = get32(p + 20);
  e.size = get32(p + 24);
  e.externalAttributes = get32(p + 38);
  e.localHeaderOffset = get32(p + 42);
  e.name.assign(reinterpret_cast<const char*>(p + 46), nameLen);
  // ZIP64 extra field: the 64-bit values of the saturated fields, in this order.
  const uint8_t* x = p + 46 + nameLen;
  const uint8_t* xEnd = x + extraLen;
  while (xEnd - x >= 4) {
    const uint16_t id = get16(x), len = get16(x + 2);
    const uint8_t* d = x + 4;
    if (len > xEnd - d) break;
    if (id == 0x0001) {
      const uint8_t* q = d;
      const uint8_t* qEnd = d + len;
      if (e.size == 0xffffffffu) {
        if (qEnd - q < 8) return DUNZIP_ERR_FORMAT;
        e.size = get64(q);
        q += 8;
      }
      if (e.compressedSize == 0xffffffffu) {
        if (qEnd - q < 8) return DUNZIP_ERR_FORMAT;
        e.compressedSize = get64(q);
        q += 8;
      }
      if (e.localHeaderOffset == 0xffffffffu) {
        if (qEnd - q < 8) return DUNZIP_ERR_FORMAT;
        e.localHeaderOffset = get64(q);
        q += 8;
      }
    }
    x = d + len;
  }
  if (out) *out = std::move(e);
  return DUNZIP_OK;
}

DunzipResult ZipReader::entry(uint64_t index, ZipEntry* out) {
  if (!file_.isOpen()) return DUNZIP_ERR_OPEN;
  if (index >= count_) return DUNZIP_END;
  if (index < nextIndex_) {
    nextIndex_ = 0;
    nextOffset_ = cdOffset_;
  }
  while (nextIndex_ <= index) {
    uint64_t len = 0;
    DunzipResult r = parseRecord(nextOffset_, nextIndex_ == index ? out : nullptr, &len);
    if (r != DUNZIP_OK) {
      nextIndex_ = 0;  // start again from the top next time
      nextOffset_ = cdOffset_;
      return r;
    }
    nextOffset_ += len;
    ++nextIndex_;
  }
  return DUNZIP_OK;
}

DunzipResult ZipReader::check(const ZipEntry& e, bool hasPassPhrase, MemberPlan* plan) {
  if (!file_.isOpen()) return DUNZIP_ERR_OPEN;
  bool isFolder = false;
  if (!zipNameToRelativePath(e.name, &plan->relative, &isFolder)) return DUNZIP_ERR_UNSAFE_NAME;
  if (e.isSymbolicLink()) return DUNZIP_ERR_LINK;
  plan->isFolder = isFolder;
  if (isFolder) return DUNZIP_OK;
  return checkData(e, hasPassPhrase, &plan->dataOffset);
}

DunzipResult ZipReader::checkData(const ZipEntry& e, bool hasPassPhrase, uint64_t* dataOffset) {
  if ((e.flags & 0x40) != 0 || e.method == 99) return DUNZIP_ERR_ENCRYPTION;
  if (e.method != 0 && e.method != 8) return DUNZIP_ERR_METHOD;
  if (e.isEncrypted() && !hasPassPhrase) return DUNZIP_ERR_PASSWORD;

  // The member's data follows its local header.
  uint8_t local[30];
  if (!file_.readFullAt(e.localHeaderOffset, local, sizeof local) || get32(local) != kSigLocal)
    return DUNZIP_ERR_FORMAT;
  *dataOffset = e.localHeaderOffset + 30 + get16(local + 26) + get16(local + 28);
  if (*dataOffset > fileSize_ || e.compressedSize > fileSize_ - *dataOffset) return DUNZIP_ERR_DATA;
  // The local header names the member as its central record does, byte for byte.
  const size_t localNameLen = get16(local + 26);
  if (localNameLen != e.name.size()) return DUNZIP_ERR_DATA;
  std::string localName(localNameLen, '\0');
  if (localNameLen > 0 && !file_.readFullAt(e.localHeaderOffset + 30, &localName[0], localNameLen))
    return DUNZIP_ERR_DATA;
  if (localName != e.name) return DUNZIP_ERR_DATA;
  return DUNZIP_OK;
}

DunzipResult ZipReader::extract(const ZipEntry& e, const std::string& destination,
                                const char* passPhrase, const ZipExtractOptions& options) {
  const bool hasPassPhrase = passPhrase != nullptr && *passPhrase != '\0';
  const ZipCipher keys(hasPassPhrase ? passPhrase : "");
  return extractWith(e, destination, hasPassPhrase ? &keys : nullptr, options);
}

DunzipResult ZipReader::extractWith(const ZipEntry& e, const std::string& destination,
                                    const ZipCipher* keys, const ZipExtractOptions& options) {
  if (!file_.isOpen()) return DUNZIP_ERR_OPEN;
  if (destination.empty()) return DUNZIP_ERR_DESTINATION;
  MemberPlan plan;
  DunzipResult r = check(e, keys != nullptr, &plan);
  if (r != DUNZIP_OK) return r;
  if (plan.isFolder) {
    if (!options.makeFolders) return DUNZIP_OK;
    const std::string folder = zipfs::join(destination, plan.relative);
    return zipfs::pathFits(folder, true) && zipfs::makeDirs(folder) ? DUNZIP_OK : DUNZIP_ERR_WRITE;
  }
  const std::string folder = zipfs::join(destination, parentOf(plan.relative));
  const std::string target = zipfs::join(destination, plan.relative);
  if (!zipfs::pathFits(folder, true) || !zipfs::pathFits(target, false)) return DUNZIP_ERR_WRITE;
  if (!zipfs::makeDirs(folder)) return DUNZIP_ERR_WRITE;
  r = refuseExisting(target, options);
  if (r != DUNZIP_OK) return r;
  // The temporary file sits in the destination folder itself, whose name is short
  // and which exists: its own name's length never counts against the member's.
  TempFile temp(destination);
  if (!temp.ok()) return DUNZIP_ERR_WRITE;
  r = writeMember(e, plan.dataOffset, keys, temp.file);
  if (r == DUNZIP_OK && options.restoreTimes) temp.file.setMtime(e.modificationTime());
  return finish(e, r, temp.file, temp.path(), target, options, [&] { temp.keep(); });
}

DunzipResult ZipReader::refuseExisting(const std::string& target, const ZipExtractOptions& options) {
  // Looking a missing name up is what costs on file systems that ignore case (a
  // read of the whole folder), so the target is looked at beforehand only when an
  // existing file must be kept; else the rename finds out (see finish).
  if (options.overwrite) return DUNZIP_OK;
  const zipfs::FileStatus existing = zipfs::status(target);
  if (existing.exists && existing.isDir) return DUNZIP_ERR_WRITE;
  if (existing.exists) return DUNZIP_ERR_EXISTS;
  return DUNZIP_OK;
}

template <typename Keep>
DunzipResult ZipReader::finish(const ZipEntry& e, DunzipResult written, zipfs::File& file,
                               const std::string& tempPath, const std::string& target,
                               const ZipExtractOptions& options, Keep keep) {
  // A folder in the target's place gives the write error whatever the data holds.
  if (written != DUNZIP_OK) {
    file.close();
    return options.overwrite && zipfs::status(target).isDir ? DUNZIP_ERR_WRITE : written;
  }
  // A file that already holds the member's bytes stays as it is, its time and
  // attributes too; the temporary file then goes (it is not kept).
  bool keptExisting = false;
  if (!file.moveTo(tempPath, target, options.overwrite ? &keptExisting : nullptr)) return DUNZIP_ERR_WRITE;
  if (keptExisting) return DUNZIP_OK;
  keep();
  if (options.restoreReadOnly && e.isReadOnly()) zipfs::makeReadOnly(target);
  return DUNZIP_OK;
}

DunzipResult ZipReader::writeAhead(const ZipEntry& e, const std::string& stagingFolder,
                                   const ZipCipher* keys, const ZipExtractOptions& options,
                                   ZipWrittenAhead* out) {
  out->ready = false;
  out->keptExisting = false;
  out->tempPath.clear();
  MemberPlan plan;
  DunzipResult r = check(e, keys != nullptr, &plan);
  if (r != DUNZIP_OK || plan.isFolder) return r;  // a folder is the caller's to make
  out->relative = plan.relative;
  out->ready = true;
  TempFile temp(stagingFolder);
  if (!temp.ok()) return DUNZIP_ERR_WRITE;
  r = writeMember(e, plan.dataOffset, keys, temp.file);
  if (r == DUNZIP_OK && options.restoreTimes) temp.file.setMtime(e.modificationTime());
  if (r == DUNZIP_OK) {  // kept open for commit's rename
    temp.keep();
    out->tempPath = temp.path();
    out->file = std::move(temp.file);
  }
  return r;
}

DunzipResult ZipReader::commit(const ZipEntry& e, DunzipResult written, ZipWrittenAhead* ahead,
                               const std::string& destination, const ZipExtractOptions& options) {
  // The disk-side steps of extract, in its order, around the data written ahead.
  auto drop = [&] {
    ahead->file.close();
    if (!ahead->tempPath.empty()) zipfs::removeFile(ahead->tempPath);
    ahead->tempPath.clear();
  };
  const std::string folder = zipfs::join(destination, parentOf(ahead->relative));
  const std::string target = zipfs::join(destination, ahead->relative);
  if (!zipfs::pathFits(folder, true) || !zipfs::pathFits(target, false) || !zipfs::makeDirs(folder)) {
    drop();
    return DUNZIP_ERR_WRITE;
  }
  DunzipResult r = refuseExisting(target, options);
  if (r != DUNZIP_OK) {
    drop();
    return r;
  }
  r = finish(e, written, ahead->file, ahead->tempPath, target, options, [&] { ahead->tempPath.clear(); });
  drop();
  return r;
}

bool ZipReader::placeAhead(const ZipEntry& e, ZipWrittenAhead* ahead, const std::string& destination,
                           const ZipExtractOptions& options) {
  // A stored read-only attribute is set after the rename, by name: such a
  // member is left to commit.
  if (!ahead->ready || ahead->tempPath.empty() || (options.restoreReadOnly && e.isReadOnly())) return false;
  const std::string folder = zipfs::join(destination, parentOf(ahead->relative));
  const std::string target = zipfs::join(destination, ahead->relative);
  if (!zipfs::pathFits(folder, true) || !zipfs::pathFits(target, false)) return false;
  if (!ahead->file.placeNew(ahead->tempPath, target)) {
    // Compared here, on the worker's thread, rather than in the caller's commit.
    ahead->keptExisting = options.overwrite && ahead->file.holdsBytesOf(target);
    return ahead->keptExisting;
  }
  ahead->placedPath = target;
  ahead->tempPath.clear();
  return true;
}

DunzipResult ZipReader::checkLayout() {
  if (!file_.isOpen()) return DUNZIP_ERR_OPEN;
  DunzipResult r = DUNZIP_OK;
  std::vector<uint8_t> local;
  for (uint64_t i = 0; i < count_ && r == DUNZIP_OK; ++i) {
    // The local header and the name it should carry, in one read.
    ZipEntry e;
    if (entry(i, &e) != DUNZIP_OK) {
      r = DUNZIP_ERR_FORMAT;
      break;
    }
    local.resize(30 + e.name.size());
    if (e.localHeaderOffset > cdOffset_ || cdOffset_ - e.localHeaderOffset < local.size() ||
        !file_.readFullAt(e.localHeaderOffset, local.data(), local.size()) || get32(local.data()) != kSigLocal) {
      r = DUNZIP_ERR_FORMAT;
      break;
    }
    const uint64_t data = e.localHeaderOffset + local.size() + get16(local.data() + 28);
    if (get16(local.data() + 26) != e.name.size() || data > cdOffset_ || e.compressedSize > cdOffset_ - data ||
        e.name.compare(0, e.name.size(), reinterpret_cast<const char*>(local.data() + 30), e.name.size()) != 0) {
      r = DUNZIP_ERR_DATA;
    }
  }
  nextIndex_ = 0;
  nextOffset_ = cdOffset_;
  return r;
}

DunzipResult ZipReader::test(const ZipEntry& e, const ZipCipher* keys) {
  if (!file_.isOpen()) return DUNZIP_ERR_OPEN;
  if (!e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\')) return DUNZIP_OK;  // no data
  uint64_t dataOffset = 0;
  DunzipResult r = checkData(e, keys != nullptr, &dataOffset);
  return r == DUNZIP_OK
             ? decodeMember(e, dataOffset, keys, [](const uint8_t*, size_t) { return true; })
             : r;
}

bool ZipReader::holdsMemberAt(const ZipEntry& e, const std::string& destination, const ZipCipher* keys) {
  std::string relative;
  bool isFolder = false;
  if (!zipNameToRelativePath(e.name, &relative, &isFolder) || isFolder) return false;
  const std::string folder = zipfs::join(destination, parentOf(relative));
  const std::string target = zipfs::join(destination, relative);
  return zipfs::pathFits(folder, true) && zipfs::pathFits(target, false) && holdsMember(e, target, keys);
}

template <typename Sink>
DunzipResult ZipReader::decodeMember(const ZipEntry& e, uint64_t dataOffset, const ZipCipher* keys,
                                     Sink sink) {
  if (in_.empty()) in_.resize(kInBuffer);
  uint64_t pos = dataOffset;
  uint64_t remaining = e.compressedSize;

  // Traditional encryption: a 12-byte header whose last byte checks the pass phrase.
  ZipCipher cipher(keys != nullptr ? *keys : ZipCipher(""));
  if (e.isEncrypted()) {
    uint8_t head[12];
    if (remaining < 12 || !file_.readFullAt(pos, head, sizeof head)) return DUNZIP_ERR_DATA;
    cipher.decrypt(head, sizeof head);
    const uint8_t check = (e.flags & 8) ? static_cast<uint8_t>(e.modTime >> 8)
                                        : static_cast<uint8_t>(e.crc >> 24);
    if (head[11] != check) return DUNZIP_ERR_PASSWORD;
    pos += 12;
    remaining -= 12;
  }

  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t written = 0;
  if (!file_.seek(pos)) return DUNZIP_ERR_DATA;
  // Reads the next piece of the member's data into in_, decrypted; its length.
  auto readIn = [&](size_t* n) {
    *n = remaining < in_.size() ? static_cast<size_t>(remaining) : in_.size();
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) return false;
    if (file_.read(in_.data(), *n) != static_cast<long long>(*n)) return false;
    remaining -= *n;
    if (e.isEncrypted()) cipher.decrypt(in_.data(), *n);
    return true;
  };

  if (e.method == 0) {
    while (remaining > 0) {
      size_t n = 0;
      if (!readIn(&n)) return DUNZIP_ERR_DATA;
      written += n;
      if (written > e.size) return DUNZIP_ERR_DATA;
      crc = crc32(crc, in_.data(), static_cast<uInt>(n));
      if (!sink(in_.data(), n)) return DUNZIP_ERR_WRITE;
    }
  } else {
    if (out_.empty()) out_.resize(kOutBuffer);
    if (!zsReady_) {
      if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) return DUNZIP_ERR_DATA;
      zsReady_ = true;
    } else if (inflateReset(&zs_) != Z_OK) {
      return DUNZIP_ERR_DATA;
    }
    zs_.avail_in = 0;
    // inflate stops when its input is used up or its output buffer is full.  A full
    // buffer may leave output pending even with no input left, so it is called
    // again until the stream ends; only a call that leaves room in the buffer with
    // all input used up means the member is short.
    bool streamEnd = false;
    while (!streamEnd) {
      if (zs_.avail_in == 0 && remaining > 0) {
        size_t n = 0;
        if (!readIn(&n)) return DUNZIP_ERR_DATA;
        zs_.next_in = in_.data();
        zs_.avail_in = static_cast<uInt>(n);
      }
      const uInt inBefore = zs_.avail_in;
      zs_.next_out = out_.data();
      zs_.avail_out = static_cast<uInt>(out_.size());
      const int z = inflate(&zs_, Z_NO_FLUSH);
      if (z == Z_STREAM_END) {
        streamEnd = true;
      } else if (z != Z_OK && z != Z_BUF_ERROR) {
        return DUNZIP_ERR_DATA;
      }
      const size_t got = out_.size() - zs_.avail_out;
      written += got;
      if (written > e.size) return DUNZIP_ERR_DATA;
      crc = crc32(crc, out_.data(), static_cast<uInt>(got));
      if (got > 0 && !sink(out_.data(), got)) return DUNZIP_ERR_WRITE;
      if (streamEnd) break;
      if (got == 0 && zs_.avail_in == inBefore) return DUNZIP_ERR_DATA;  // no progress
      if (zs_.avail_in == 0 && remaining == 0 && zs_.avail_out > 0) return DUNZIP_ERR_DATA;  // short
    }
    // Data left over after the end of the deflate stream means the sizes lie.
    if (zs_.avail_in > 0 || remaining > 0) return DUNZIP_ERR_DATA;
  }
  if (written != e.size) return DUNZIP_ERR_DATA;
  if (static_cast<uint32_t>(crc) != e.crc) return DUNZIP_ERR_CRC;
  return DUNZIP_OK;
}

DunzipResult ZipReader::writeMember(const ZipEntry& e, uint64_t dataOffset, const ZipCipher* keys,
                                    zipfs::File& outFile) {
  return decodeMember(e, dataOffset, keys,
                      [&outFile](const uint8_t* data, size_t n) { return outFile.writeAll(data, n); });
}

bool ZipReader::holdsMember(const ZipEntry& e, const std::string& path, const ZipCipher* keys) {
  MemberPlan plan;
  if (check(e, keys != nullptr, &plan) != DUNZIP_OK || plan.isFolder) return false;
  const zipfs::FileStatus existing = zipfs::status(path);
  if (!existing.exists || existing.isDir || existing.size != e.size || zipfs::isLink(path)) return false;
  zipfs::File file;
  if (!file.openRead(path) || file.size() != static_cast<int64_t>(e.size)) return false;
  std::vector<uint8_t> held;
  uint64_t at = 0;
  // The member's bytes as they come out, against the file's at the same place:
  // the first difference ends the decoding (the sink refuses).
  const DunzipResult r = decodeMember(e, plan.dataOffset, keys, [&](const uint8_t* data, size_t n) {
    if (held.size() < n) held.resize(n);
    if (!file.readFullAt(at, held.data(), n) || std::memcmp(held.data(), data, n) != 0) return false;
    at += n;
    return true;
  });
  return r == DUNZIP_OK && at == e.size;
}
