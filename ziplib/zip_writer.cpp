// Zip archive writer; see zip_writer.h.
#include "zip_writer.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

#include "zip_crypt.h"
#include "zip_names.h"

namespace {

// Read and deflate buffers share this size, which fits zlib's 32-bit counts. In addFile a read
// shorter than it also marks the end of the input.
constexpr size_t kChunk = 256 * 1024;
// 65536 below the 32-bit limit. The choice is made from the size on disk before any data is read,
// so addFile checks the real sizes again afterwards.
constexpr uint64_t kZip64Threshold = 0xffff0000u;  // sizes from here on get ZIP64 fields
#ifdef _WIN32
constexpr uint16_t kMadeBy = (0 << 8) | 30;  // FAT attributes, version 3.0
#else
constexpr uint16_t kMadeBy = (3 << 8) | 30;  // Unix attributes, version 3.0
#endif

// Zip fields are little-endian: put32 of 0x04034b50 appends 50 4b 03 04, the "PK" signature.
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  put16(v, static_cast<uint16_t>(x));
  put16(v, static_cast<uint16_t>(x >> 16));
}
void put64(std::vector<uint8_t>& v, uint64_t x) {
  put32(v, static_cast<uint32_t>(x));
  put32(v, static_cast<uint32_t>(x >> 32));
}
void set32(uint8_t* p, uint32_t x) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(x >> (8 * i));
}
void set64(uint8_t* p, uint64_t x) {
  set32(p, static_cast<uint32_t>(x));
  set32(p + 4, static_cast<uint32_t>(x >> 32));
}
// All ones tells a reader to look in the ZIP64 data, so the value 0xffffffff itself has to go
// there too. writeEnd tests with the same bound, which keeps marker and ZIP64 value together.
uint32_t clamp32(uint64_t x) { return x >= 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(x); }

// Packs local time into the two 16-bit DOS fields, with seconds halved. 2024-03-09 13:45:31 gives
// time 0x6daf (13, 45, 15) and date 0x5869 (44 years after 1980, 3, 9).
void dosTime(int64_t mtime, uint16_t* time, uint16_t* date) {
  std::time_t t = static_cast<std::time_t>(mtime);
  std::tm tm{};
#ifdef _WIN32
  const std::tm* lt = std::localtime(&t);
  // A null result leaves tm zeroed, and year 0 then takes the 1980 branch below.
  if (lt) tm = *lt;
#else
  localtime_r(&t, &tm);
#endif
  if (tm.tm_year < 80) {  // before 1980: the earliest time a zip can hold
    tm = std::tm{};
    tm.tm_year = 80;
    tm.tm_mday = 1;
  }
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  *date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// The layout has to agree with the system in kMadeBy's high byte. On Unix the mode fills the upper
// 16 bits, so a folder of mode 040755 gives 0x41ed0010.
uint32_t externalAttributes(const zipfs::FileStatus& s) {
#ifdef _WIN32
  uint32_t a = s.isDir ? 0x10 : 0x20;
  if (s.readOnly) a |= 0x01;
  return a;
#else
  return (s.mode << 16) | (s.isDir ? 0x10 : 0);
#endif
}

// The length must fit the header's 16-bit name field. Of zipNameToRelativePath only the verdict is
// used; the path it produces is dropped.
bool storableName(const std::string& name) {
  std::string relative;
  bool folder = false;
  return name.size() < 0xffff && name.find('\\') == std::string::npos &&
         zipNameToRelativePath(name, &relative, &folder);
}

}  // namespace

// Cleans up after every early error return: finished_ is set only once the archive has its final
// name. The file is closed first because Windows does not normally delete an open one.
ZipWriter::~ZipWriter() {
  if (zsReady_) deflateEnd(&zs_);
  if (!finished_ && !tempPath_.empty()) {
    out_.close();
    zipfs::removeFile(tempPath_);
  }
}

DzipResult ZipWriter::create(const std::string& archivePath, const char* passPhrase, int level) {
  if (archivePath.empty() || level < -1 || level > 9) return DZIP_ERR_RECORD;
  path_ = archivePath;
  pass_ = passPhrase ? passPhrase : "";
  level_ = level < 0 ? 6 : level;
  // Beside the archive under a name no one can know beforehand, made exclusively:
  // a file or link already there is never written through.
  if (!out_.createUnique(archivePath + ".~dz", "", &tempPath_)) {
    // Leaves the destructor no path to remove.
    tempPath_.clear();
    return DZIP_ERR_CREATE;
  }
  in_.resize(kChunk);
  buf_.resize(kChunk);
  return DZIP_OK;
}

// Appends and advances pos_, from which member offsets and the directory's start are taken.
// Appended bytes must therefore go through here, while addFile's patches with writeAt must not.
DzipResult ZipWriter::put(const void* data, size_t n) {
  if (!out_.writeAll(data, n)) return DZIP_ERR_WRITE;
  pos_ += n;
  return DZIP_OK;
}

// addFile patches this header by fixed offsets: the CRC at 14, the name at 30, the extra field
// right after the name. Changing a field's order or width here means changing those too.
DzipResult ZipWriter::putLocalHeader(const Central& c, bool zip64) {
  std::vector<uint8_t> h;
  put32(h, 0x04034b50);
  put16(h, c.versionNeeded);
  put16(h, c.flags);
  put16(h, c.method);
  put16(h, c.dosTime);
  put16(h, c.dosDate);
  put32(h, 0);  // crc, sizes: filled in afterwards
  put32(h, zip64 ? 0xffffffffu : 0);
  put32(h, zip64 ? 0xffffffffu : 0);
  put16(h, static_cast<uint16_t>(c.name.size()));
  // 20 is the 4-byte id and length plus two 8-byte sizes.
  put16(h, zip64 ? 20 : 0);
  h.insert(h.end(), c.name.begin(), c.name.end());
  if (zip64) {
    put16(h, 0x0001);
    put16(h, 16);
    put64(h, 0);
    put64(h, 0);
  }
  return put(h.data(), h.size());
}

DzipResult ZipWriter::addFolder(const std::string& storedName, int64_t mtime) {
  if (!out_.isOpen()) return DZIP_ERR_RECORD;
  std::string name = storedName;
  if (name.empty() || name.back() != '/') name += '/';
  if (!storableName(name)) return DZIP_ERR_NAME;
  Central c{};
  c.name = name;
  c.versionNeeded = 10;
  dosTime(mtime, &c.dosTime, &c.dosDate);
  zipfs::FileStatus folderStatus;
  folderStatus.isDir = true;
  // Only the time comes from the caller, so on Unix folders are recorded with this mode whatever
  // theirs is on disk.
  folderStatus.mode = 040755;
  c.externalAttributes = externalAttributes(folderStatus);
  c.offset = pos_;
  DzipResult r = putLocalHeader(c, false);
  if (r != DZIP_OK) return r;
  entries_.push_back(c);
  return DZIP_OK;
}

// Writes a provisional header, streams the data through CRC, deflate and cipher, then goes back to
// fill in the results. The entry joins entries_ only at the very end; a failure after the header
// leaves part of a member in the output, so the caller has to give the archive up, as
// zipRunCommand does.
DzipResult ZipWriter::addFile(const std::string& diskPath, const std::string& storedName) {
  if (!out_.isOpen()) return DZIP_ERR_RECORD;
  if (!storableName(storedName) || storedName.back() == '/') return DZIP_ERR_NAME;
  const zipfs::FileStatus st = zipfs::status(diskPath);
  if (!st.exists || st.isDir) return DZIP_ERR_INPUT;
  zipfs::File in;
  if (!in.openRead(diskPath)) return DZIP_ERR_INPUT;

  const bool encrypt = !pass_.empty();
  // Fixed before the data, since the extra field takes up room in front of it and cannot be added
  // later.
  const bool zip64 = st.size >= kZip64Threshold;
  Central c{};
  c.name = storedName;
  c.method = (level_ == 0 || st.size == 0) ? 0 : 8;
  // Encrypted members carry a data descriptor, so the pass-phrase check byte is
  // the high byte of the time and the CRC need not be known before the data.
  c.flags = encrypt ? (1 | 8) : 0;
  // These bits only record the deflate effort: levels 8 and 9 set 2, levels 1 and 2 set 4, and 3
  // to 7 set neither.
  if (c.method == 8 && level_ >= 8) c.flags |= 2;
  if (c.method == 8 && level_ <= 2) c.flags |= 4;
  c.versionNeeded = zip64 ? 45 : 20;
  dosTime(st.mtime, &c.dosTime, &c.dosDate);
  c.externalAttributes = externalAttributes(st);
  c.offset = pos_;
  DzipResult r = putLocalHeader(c, zip64);
  if (r != DZIP_OK) return r;

  // The cipher's state runs on from the 12-byte head into the data, so bytes must be encrypted
  // exactly once and in the order they are written.
  ZipCipher cipher(pass_.c_str());
  uint64_t compressed = 0;
  if (encrypt) {
    static std::mt19937 random(static_cast<unsigned>(
        std::random_device{}() ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())));
    uint8_t head[12];
    for (int i = 0; i < 11; ++i) head[i] = static_cast<uint8_t>(random() >> 13);
    head[11] = static_cast<uint8_t>(c.dosTime >> 8);
    cipher.encrypt(head, sizeof head);
    if ((r = put(head, sizeof head)) != DZIP_OK) return r;
    // The head counts as member data: a stored, encrypted file of 100 bytes has a compressed size
    // of 112.
    compressed += sizeof head;
  }

  if (c.method == 8) {
    if (!zsReady_) {
      // Negative window bits give raw deflate without zlib's header and checksum, as zip requires.
      // The stream is kept and reset for later members, which works because the level is the same
      // for the whole archive.
      if (deflateInit2(&zs_, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return DZIP_ERR_DEFLATE;
      zsReady_ = true;
    } else if (deflateReset(&zs_) != Z_OK) {
      return DZIP_ERR_DEFLATE;
    }
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t size = 0;
  for (;;) {
    long long n = in.read(in_.data(), in_.size());
    if (n < 0) return DZIP_ERR_INPUT;
    // This counts on read filling the buffer while enough data is left. A file of exactly 512 KiB
    // takes two full reads and a third of 0 bytes, which still runs the Z_FINISH step.
    const bool last = static_cast<size_t>(n) < in_.size();
    size += static_cast<uint64_t>(n);
    // The CRC covers the plain data, so it must come before the stored branch encrypts in_ in
    // place.
    crc = crc32(crc, in_.data(), static_cast<uInt>(n));
    if (c.method == 0) {
      if (encrypt) cipher.encrypt(in_.data(), static_cast<size_t>(n));
      if ((r = put(in_.data(), static_cast<size_t>(n))) != DZIP_OK) return r;
      compressed += static_cast<uint64_t>(n);
    } else {
      zs_.next_in = in_.data();
      zs_.avail_in = static_cast<uInt>(n);
      int z;
      // A full output buffer may mean more is pending, so deflate is called again. If nothing was
      // left it returns Z_BUF_ERROR with no output, which simply ends the loop. On the last chunk
      // only Z_STREAM_END will do.
      do {
        zs_.next_out = buf_.data();
        zs_.avail_out = static_cast<uInt>(buf_.size());
        z = deflate(&zs_, last ? Z_FINISH : Z_NO_FLUSH);
        if (z == Z_STREAM_ERROR) return DZIP_ERR_DEFLATE;
        const size_t got = buf_.size() - zs_.avail_out;
        if (encrypt) cipher.encrypt(buf_.data(), got);
        if ((r = put(buf_.data(), got)) != DZIP_OK) return r;
        compressed += got;
      } while (zs_.avail_out == 0 || (last && z != Z_STREAM_END));
    }
    if (last) break;
  }
  // The header already written has 32-bit sizes only. The compressed size is tested as well, since
  // data that does not compress comes out larger than it went in.
  if (!zip64 && (size >= 0xffffffffu || compressed >= 0xffffffffu)) return DZIP_ERR_INPUT;  // grew
  c.crc = static_cast<uint32_t>(crc);
  c.size = size;
  c.compressedSize = compressed;

  // Fill in the local header, then the data descriptor if there is one.
  uint8_t fix[12];
  set32(fix, c.crc);
  set32(fix + 4, zip64 ? 0xffffffffu : static_cast<uint32_t>(compressed));
  set32(fix + 8, zip64 ? 0xffffffffu : static_cast<uint32_t>(size));
  // Offset 14 follows the signature and five 16-bit fields; the 12 bytes are CRC, compressed size
  // and size.
  if (!out_.writeAt(c.offset + 14, fix, sizeof fix)) return DZIP_ERR_WRITE;
  if (zip64) {
    uint8_t sizes[16];
    // The ZIP64 field holds the plain size first, the reverse of the 32-bit fields. For the name
    // "a.txt" it is patched at 30 + 5 + 4 = 39 bytes into the header.
    set64(sizes, size);
    set64(sizes + 8, compressed);
    if (!out_.writeAt(c.offset + 30 + storedName.size() + 4, sizes, sizeof sizes))
      return DZIP_ERR_WRITE;
  }
  // Appending must resume at the end of the data after the patches; pos_ was not moved by them.
  if (!out_.seek(pos_)) return DZIP_ERR_WRITE;
  if (c.flags & 8) {
    std::vector<uint8_t> d;
    put32(d, 0x08074b50);
    put32(d, c.crc);
    if (zip64) {
      put64(d, compressed);
      put64(d, size);
    } else {
      put32(d, static_cast<uint32_t>(compressed));
      put32(d, static_cast<uint32_t>(size));
    }
    if ((r = put(d.data(), d.size())) != DZIP_OK) return r;
  }
  entries_.push_back(c);
  return DZIP_OK;
}

// Enters each folder before its contents and recurses with the longer prefix: "a.txt" under
// "docs/" is stored as "docs/a.txt". The first failure ends the walk.
DzipResult ZipWriter::addTree(const std::string& diskFolder, const std::string& prefix) {
  std::vector<std::string> names;
  if (!zipfs::listDir(diskFolder, names)) return DZIP_ERR_INPUT;
  for (const std::string& n : names) {
    const std::string full = zipfs::join(diskFolder, n);
    // The output may lie inside the tree, where it would be read while it grows; path_ may be an
    // older archive that finish replaces.
    if (full == path_ || full == tempPath_) continue;  // the archive we are writing
    const zipfs::FileStatus st = zipfs::status(full);
    if (!st.exists) return DZIP_ERR_INPUT;
    DzipResult r;
    if (st.isDir) {
      r = addFolder(prefix + n + "/", st.mtime);
      if (r == DZIP_OK) r = addTree(full, prefix + n + "/");
    } else {
      r = addFile(full, prefix + n);
    }
    if (r != DZIP_OK) return r;
  }
  return DZIP_OK;
}

DzipResult ZipWriter::writeEnd() {
  const uint64_t cdStart = pos_;
  std::vector<uint8_t> h;
  for (const Central& c : entries_) {
    h.clear();
    std::vector<uint8_t> x;
    // Only values too large for their 32-bit field go in, in this fixed order. A small member at
    // offset 5 GiB gets 8 bytes here, an extra length of 12 and an offset field of all ones.
    if (c.size >= 0xffffffffu) put64(x, c.size);
    if (c.compressedSize >= 0xffffffffu) put64(x, c.compressedSize);
    if (c.offset >= 0xffffffffu) put64(x, c.offset);
    uint16_t needed = c.versionNeeded;
    if (!x.empty() && needed < 45) needed = 45;
    put32(h, 0x02014b50);
    put16(h, kMadeBy);
    put16(h, needed);
    put16(h, c.flags);
    put16(h, c.method);
    put16(h, c.dosTime);
    put16(h, c.dosDate);
    put32(h, c.crc);
    put32(h, clamp32(c.compressedSize));
    put32(h, clamp32(c.size));
    put16(h, static_cast<uint16_t>(c.name.size()));
    put16(h, static_cast<uint16_t>(x.empty() ? 0 : x.size() + 4));
    put16(h, 0);  // comment
    put16(h, 0);  // disk
    put16(h, 0);  // internal attributes
    put32(h, c.externalAttributes);
    put32(h, clamp32(c.offset));
    h.insert(h.end(), c.name.begin(), c.name.end());
    if (!x.empty()) {
      put16(h, 0x0001);
      put16(h, static_cast<uint16_t>(x.size()));
      h.insert(h.end(), x.begin(), x.end());
    }
    DzipResult r = put(h.data(), h.size());
    if (r != DZIP_OK) return r;
  }
  const uint64_t cdSize = pos_ - cdStart;
  const uint64_t count = entries_.size();
  h.clear();
  if (count >= 0xffff || cdStart >= 0xffffffffu || cdSize >= 0xffffffffu) {
    // h is written in a single put at the end, so pos_ is still where this record will start; the
    // locator below needs that offset.
    const uint64_t rec = pos_;
    put32(h, 0x06064b50);
    // The record's size without its signature and this field: 56 - 12.
    put64(h, 44);
    put16(h, kMadeBy);
    put16(h, 45);
    put32(h, 0);
    put32(h, 0);
    put64(h, count);
    put64(h, count);
    put64(h, cdSize);
    put64(h, cdStart);
    put32(h, 0x07064b50);
    put32(h, 0);
    put64(h, rec);
    put32(h, 1);
  }
  put32(h, 0x06054b50);
  put16(h, 0);
  put16(h, 0);
  put16(h, static_cast<uint16_t>(count >= 0xffff ? 0xffff : count));
  put16(h, static_cast<uint16_t>(count >= 0xffff ? 0xffff : count));
  put32(h, clamp32(cdSize));
  put32(h, clamp32(cdStart));
  put16(h, 0);
  return put(h.data(), h.size());
}

// The order matters: close can still report a failed write, and only a completely written file may
// replace path_. If the replacement fails, finished_ stays false and the destructor removes the
// temporary file.
DzipResult ZipWriter::finish() {
  if (!out_.isOpen()) return DZIP_ERR_RECORD;
  DzipResult r = writeEnd();
  if (r != DZIP_OK) return r;
  if (!out_.close()) return DZIP_ERR_WRITE;
  if (!zipfs::replaceFile(tempPath_, path_)) return DZIP_ERR_CREATE;
  finished_ = true;
  return DZIP_OK;
}

namespace {

std::string lastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '/' || p.back() == zipfs::kSep)) p.pop_back();
  const size_t cut = p.find_last_of(std::string("/") + zipfs::kSep);
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// A stored name ('/' separators) for a path relative to the root folder.
std::string storedNameOf(const std::string& relative) {
  // Where kSep is a backslash, "docs\a\" becomes "docs/a"; storableName would refuse it
  // unconverted.
  std::string n = relative;
  for (char& ch : n)
    if (ch == zipfs::kSep) ch = '/';
  while (!n.empty() && n.back() == '/') n.pop_back();
  return n;
}

}  // namespace

// With no inputs, archives everything below rootFolder. Otherwise each input is added in order,
// and any error return leaves the writer's destructor to remove the partial archive.
DzipResult zipRunCommand(const DzipCommand& cmd) {
  // structSize is tested first, so a record of another size has none of its other fields read.
  if (cmd.structSize != static_cast<int32_t>(sizeof(DzipCommand)) || cmd.archive == nullptr ||
      *cmd.archive == '\0' || cmd.inputCount < 0 || (cmd.inputCount > 0 && cmd.inputs == nullptr) ||
      (cmd.inputCount == 0 && (cmd.rootFolder == nullptr || *cmd.rootFolder == '\0')) ||
      cmd.level < -1 || cmd.level > 9)
    return DZIP_ERR_RECORD;
  // Checked before create, so a bad list makes no file.
  for (int32_t i = 0; i < cmd.inputCount; ++i)
    if (cmd.inputs[i] == nullptr || *cmd.inputs[i] == '\0') return DZIP_ERR_RECORD;

  ZipWriter writer;
  DzipResult r = writer.create(cmd.archive, cmd.passPhrase, cmd.level);
  if (r != DZIP_OK) return r;
  const bool rooted = cmd.rootFolder != nullptr && *cmd.rootFolder != '\0';
  if (cmd.inputCount == 0) {
    if (!zipfs::status(cmd.rootFolder).isDir) return DZIP_ERR_INPUT;
    r = writer.addTree(cmd.rootFolder, "");
  }
  for (int32_t i = 0; r == DZIP_OK && i < cmd.inputCount; ++i) {
    const std::string input = cmd.inputs[i];
    const std::string disk = rooted ? zipfs::join(cmd.rootFolder, input) : input;
    // With root "/data", input "docs/a.txt" keeps that name; without a root it is stored as
    // "a.txt".
    const std::string name = rooted ? storedNameOf(input) : lastComponent(input);
    const zipfs::FileStatus st = zipfs::status(disk);
    if (!st.exists) return DZIP_ERR_INPUT;
    if (st.isDir) {
      r = writer.addFolder(name + "/", st.mtime);
      if (r == DZIP_OK) r = writer.addTree(disk, name + "/");
    } else {
      r = writer.addFile(disk, name);
    }
  }
  if (r != DZIP_OK) return r;
  return writer.finish();
}
