// Writes zip archives: deflated (or stored) files and folder entries, optionally
// with traditional encryption, ZIP64 records where sizes or counts need them.
// The archive is written under a temporary name and renamed in finish().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "dzip.h"
#include "zip_file.h"

class ZipWriter {
 public:
  ZipWriter() = default;
  ~ZipWriter();  // an unfinished archive is removed
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // passPhrase null or "" = no encryption; level -1 (default) or 0..9.
  DzipResult create(const std::string& archivePath, const char* passPhrase, int level);
  // Adds a file under storedName ('/' separators).
  DzipResult addFile(const std::string& diskPath, const std::string& storedName);
  // Adds a folder entry; storedName gets a trailing '/'.
  DzipResult addFolder(const std::string& storedName, int64_t mtime);
  // Adds the tree below diskFolder, names prefixed by prefix ("" or "name/").
  DzipResult addTree(const std::string& diskFolder, const std::string& prefix);
  // Writes the central directory and gives the archive its name.
  DzipResult finish();

 private:
  struct Central {
    std::string name;
    uint16_t versionNeeded, flags, method, dosTime, dosDate;
    uint32_t crc, externalAttributes;
    uint64_t compressedSize, size, offset;
  };
  DzipResult put(const void* data, size_t n);
  // Writes a member's local header at pos_: the CRC and sizes 0 (addFile fills
  // them in after the data), with the ZIP64 extra field for them when zip64.
  DzipResult putLocalHeader(const Central& c, bool zip64);
  DzipResult writeEnd();

  zipfs::File out_;
  std::string path_;
  std::string tempPath_;
  std::string pass_;
  int level_ = 6;
  uint64_t pos_ = 0;
  std::vector<Central> entries_;
  std::vector<uint8_t> in_;
  std::vector<uint8_t> buf_;
  z_stream zs_{};
  bool zsReady_ = false;
  bool finished_ = false;
};

// Carries out one DZIP32.DLL command record (see dzip.h): writes the whole archive.
DzipResult zipRunCommand(const DzipCommand& command);
