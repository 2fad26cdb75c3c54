// Reads zip archives: finds the central directory (ZIP64 included), walks its
// records with a buffered cursor, and extracts one member at a time below a
// destination folder, streaming through fixed buffers.  Stored and deflated
// members, traditional encryption, data descriptors.  Results are DunzipResult.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "dunzip.h"
#include "zip_crypt.h"
#include "zip_file.h"

// One central-directory record, as far as extraction needs it.
struct ZipEntry {
  std::string name;
  uint16_t madeBy = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t modTime = 0;
  uint16_t modDate = 0;
  uint32_t crc = 0;
  uint32_t externalAttributes = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint64_t localHeaderOffset = 0;

  bool isEncrypted() const { return (flags & 1) != 0; }
  // The name says it is UTF-8 (bit 11); the unzip library reads it as bytes all the same.
  bool isMarkedUtf8() const { return (flags & 0x800) != 0; }
  bool isSymbolicLink() const;
  bool isReadOnly() const;
  int64_t modificationTime() const;  // seconds since 1970, from the local DOS time
};

// A member's data written ahead of its extraction under a temporary name (see
// ZipReader::writeAhead and ZipReader::commit).
struct ZipWrittenAhead {
  bool ready = false;      // writeAhead got as far as the data; commit may follow
  std::string relative;    // the member's path below the destination
  std::string tempPath;    // the temporary file holding the data, when it was written
  std::string placedPath;  // or the member's own path, when placeAhead gave it its name
  bool keptExisting = false;  // or placeAhead found the member's bytes at its name already
  zipfs::File file;        // that file, still open
};

struct ZipExtractOptions {
  bool overwrite = true;        // replace an existing file; else DUNZIP_ERR_EXISTS
  bool restoreTimes = true;     // give files the stored modification time
  bool restoreReadOnly = false; // keep a stored read-only attribute
  bool makeFolders = true;      // folder members create their (maybe empty) folders
};

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens the archive and puts the cursor on the first central record.
  // DUNZIP_ERR_OPEN if the file cannot be read, DUNZIP_ERR_FORMAT if it is no zip
  // or if members' local data overlap or run into the central directory.
  DunzipResult open(const std::string& path);
  uint64_t entryCount() const { return count_; }

  // Reads the record of member `index`.  The next index after the last one read
  // costs one record; an earlier index walks again from the first record.
  // DUNZIP_END past the last member.
  DunzipResult entry(uint64_t index, ZipEntry* out);

  // Extracts one member below destination (which must exist).  The file is written
  // under a temporary name in destination and takes its own name only when its
  // size and CRC match; with options.overwrite, an existing file that holds
  // those bytes already is left as it is (File::moveTo) and the temporary file
  // goes.  A local header naming the member otherwise than its
  // central record is DUNZIP_ERR_DATA; a path Windows cannot make without
  // extended-length names (file over 259 characters, folder over 247) is
  // DUNZIP_ERR_WRITE before any folder is made.
  DunzipResult extract(const ZipEntry& e, const std::string& destination,
                       const char* passPhrase, const ZipExtractOptions& options);
  // The same with the cipher's keys made from the pass phrase (null: none).
  DunzipResult extractWith(const ZipEntry& e, const std::string& destination,
                           const ZipCipher* keys, const ZipExtractOptions& options);

  // Extraction in two steps, for working ahead of a caller that asks member by
  // member.  writeAhead makes the checks of extract that need only the archive and
  // writes a file member's data to a temporary file in stagingFolder (an existing
  // folder on the destination's volume): it touches nothing else on disk.  Its
  // answer is that of those steps; when out->ready is false (folder members, or a
  // member refused by its record) the answer is final and commit is not called.
  // commit then makes the disk-side steps of extract in extract's order (the
  // member's folder, the existing target, the rename) and gives the answer extract
  // would have given, removing the temporary file unless it became the target.
  DunzipResult writeAhead(const ZipEntry& e, const std::string& stagingFolder, const ZipCipher* keys,
                          const ZipExtractOptions& options, ZipWrittenAhead* out);
  DunzipResult commit(const ZipEntry& e, DunzipResult written, ZipWrittenAhead* ahead,
                      const std::string& destination, const ZipExtractOptions& options);
  // Instead of commit, for a member written ahead (answer DUNZIP_OK) whose name no
  // other member takes: gives the temporary file the member's name when the
  // member's folder exists and nothing has that name, which are the cases where
  // commit would do that alone and answer DUNZIP_OK.  The file stays open, at
  // ahead->placedPath.  Where a file at that name holds the member's bytes
  // already, which commit would leave as it is, ahead->keptExisting is set
  // instead and the temporary file stays where it is, for the caller to remove.
  // False, with nothing changed, in every other case (commit then follows as
  // usual): no folder is made and nothing existing is touched.
  bool placeAhead(const ZipEntry& e, ZipWrittenAhead* ahead, const std::string& destination,
                  const ZipExtractOptions& options);
  // Whether the archive is whole, beyond what open looks at: every central
  // record reads, and every member's local header lies in the file before the
  // central directory, carries its signature and names the member as its record
  // does, and the member's data ends before the central directory.
  // DUNZIP_ERR_FORMAT (a record or a header) or DUNZIP_ERR_DATA (a name or a
  // range) for the first member that fails; the cursor is at the first record
  // afterwards.
  DunzipResult checkLayout();
  // Reads a file member's data through, decrypted with the keys (null: none) and
  // inflated, and checks its size and CRC, writing nothing: the answer extract
  // would give for the data alone (DUNZIP_ERR_PASSWORD for keys that do not open
  // it, DUNZIP_ERR_CRC, DUNZIP_ERR_DATA, DUNZIP_ERR_METHOD ...); DUNZIP_OK for a
  // folder member. The name is not checked as extract checks it.
  DunzipResult test(const ZipEntry& e, const ZipCipher* keys);
  // Whether the existing file at `path` holds exactly the bytes that extracting
  // member e would give, found without writing anything: its size against the
  // member's first, then its bytes against the member's data as they are
  // decrypted and inflated, up to the first difference; the member's CRC must
  // check as on extraction.  False for a member that would not extract (a
  // folder, a link, a refused name or method, the wrong pass phrase, damaged
  // data) and for a path that is no file that can be read or is a link
  // (zipfs::isLink).
  bool holdsMember(const ZipEntry& e, const std::string& path, const ZipCipher* keys);
  // Whether extracting member e below destination would leave the file at its
  // name as it is: the checks of extract that come before any writing pass
  // (the member's name, its record, the path's length) and the file holds the
  // member's bytes (holdsMember).
  bool holdsMemberAt(const ZipEntry& e, const std::string& destination, const ZipCipher* keys);
  // While *flag is true, member data is no longer read (the member fails).
  void setCancelFlag(const std::atomic<bool>* flag) { cancel_ = flag; }

 private:
  struct MemberPlan {
    std::string relative;
    bool isFolder = false;
    uint64_t dataOffset = 0;
  };
  DunzipResult findCentralDirectory();
  DunzipResult checkDataRanges();
  bool fill(uint64_t offset, size_t len);
  DunzipResult parseRecord(uint64_t offset, ZipEntry* out, uint64_t* recordLength);
  DunzipResult check(const ZipEntry& e, bool hasPassPhrase, MemberPlan* plan);
  DunzipResult checkData(const ZipEntry& e, bool hasPassPhrase, uint64_t* dataOffset);
  DunzipResult refuseExisting(const std::string& target, const ZipExtractOptions& options);
  template <typename Keep>
  DunzipResult finish(const ZipEntry& e, DunzipResult written, zipfs::File& file,
                      const std::string& tempPath, const std::string& target,
                      const ZipExtractOptions& options, Keep keep);
  // Writes the member's data to outFile.
  DunzipResult writeMember(const ZipEntry& e, uint64_t dataOffset, const ZipCipher* keys,
                           zipfs::File& outFile);
  // Decrypts and inflates the member's data, handing each piece to sink(data,
  // length), which answers false to stop (DUNZIP_ERR_WRITE); checks the size
  // and the CRC at the end.
  template <typename Sink>
  DunzipResult decodeMember(const ZipEntry& e, uint64_t dataOffset, const ZipCipher* keys, Sink sink);

  zipfs::File file_;
  uint64_t fileSize_ = 0;
  uint64_t cdOffset_ = 0;
  uint64_t cdSize_ = 0;
  uint64_t count_ = 0;
  // The cursor: a window of the central directory and the next record's place.
  std::vector<uint8_t> cdBuf_;
  uint64_t cdBufStart_ = 0;
  size_t cdBufLen_ = 0;
  uint64_t nextIndex_ = 0;
  uint64_t nextOffset_ = 0;
  // Extraction buffers and the inflate stream, made on first use and reused.
  std::vector<uint8_t> in_;
  std::vector<uint8_t> out_;
  z_stream zs_{};
  bool zsReady_ = false;
  const std::atomic<bool>* cancel_ = nullptr;
};

// Extracts every member of an archive below destination (created if missing),
// using `threads` workers (1 or more), each with its own reader and buffers.
// Returns DUNZIP_OK if all members extracted, else the error of the lowest member
// index that failed (the same whatever the threads' order); *failed (if given)
// counts the members that did not extract, and *results (if given) gets one answer
// per member, index by index: those ZipReader::extract gives one by one.  After a
// damaged central record (DUNZIP_ERR_FORMAT) the members not reached keep
// DUNZIP_OK in *results and are counted in neither.
DunzipResult zipExtractAll(const std::string& archive, const std::string& destination,
                           const char* passPhrase, int threads,
                           const ZipExtractOptions& options, uint64_t* failed,
                           std::vector<DunzipResult>* results = nullptr);
