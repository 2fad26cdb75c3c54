// The command record and result codes of DZIP32.DLL's entry point "dzip", our
// own zip writer.  One call writes one whole archive: it is built under a
// temporary name beside the archive and takes the archive's name (replacing an
// existing file) only when every input was added.  No diagnostics are printed.
//
// What goes in:
//  - rootFolder set, inputCount 0: the whole tree below rootFolder, names relative
//    to it ("sub/", "sub/file.txt"); the archive itself is left out if it lies there.
//  - inputCount > 0 and rootFolder set: each input is a path relative to rootFolder
//    and is stored under that relative name; a folder brings its tree along.
//  - inputCount > 0, rootFolder null: each input is a full path; a file is stored
//    under its own file name, a folder as "name/" with its tree below it.
// passPhrase non-null and non-empty: every file is encrypted with traditional zip
// encryption (readable by "unzip -P").  level: 0 stores, 1..9 deflate, -1 = 6.
#pragma once

#include <cstddef>
#include <cstdint>

enum DzipResult : int32_t {
  DZIP_OK = 0,
  DZIP_ERR_RECORD = 201,  // record size, paths or level wrong
  DZIP_ERR_INPUT = 202,   // an input does not exist or cannot be read
  DZIP_ERR_CREATE = 203,  // the archive cannot be created
  DZIP_ERR_WRITE = 204,   // writing the archive failed (disk full, ...)
  DZIP_ERR_NAME = 205,    // an input's name cannot be stored safely
  DZIP_ERR_DEFLATE = 206  // the compressor failed
};

struct DzipCommand {
  int32_t structSize;          // sizeof(DzipCommand): 28 in the 32-bit build
  const char* archive;         // archive to write
  const char* rootFolder;      // see above; may be null when inputs are given
  const char* const* inputs;   // inputCount paths, or null
  int32_t inputCount;
  const char* passPhrase;      // null or "" = no encryption
  int32_t level;               // -1 or 0..9
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DzipCommand) == 28, "DzipCommand must be 28 bytes");
typedef int32_t (*DzipFunction)(DzipCommand* command);
#endif
