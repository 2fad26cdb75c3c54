// The command record and result codes of DUNZIP32.DLL's entry point "dunzip".
//
// The installer fills one UnzipCommand, calls "dunzip" with item index 0, 1, 2, ...
// while it answers DUNZIP_OK, and stops at DUNZIP_END (normal end of the archive)
// or at any other value (an error).  The record is exactly 142 bytes, packed, with
// 32-bit pointers: it exists only in the 32-bit Windows build.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of "dunzip".
enum DunzipResult : int32_t {
  DUNZIP_OK = 0,               // item extracted; call again with the next index
  DUNZIP_END = 25,             // the index is past the last member
  // Errors of our own.  Every one of them leaves nothing half-written behind.
  DUNZIP_ERR_RECORD = 101,     // record size, operation code or a path is wrong
  DUNZIP_ERR_OPEN = 102,       // the archive cannot be opened
  DUNZIP_ERR_FORMAT = 103,     // not a zip archive, or its directory is damaged
  DUNZIP_ERR_METHOD = 104,     // compression method we do not support
  DUNZIP_ERR_ENCRYPTION = 105, // strong or unknown encryption
  DUNZIP_ERR_PASSWORD = 106,   // encrypted member, no or wrong pass phrase
  DUNZIP_ERR_CRC = 107,        // data does not match its CRC
  DUNZIP_ERR_DATA = 108,       // truncated or inconsistent member data
  DUNZIP_ERR_WRITE = 109,      // the destination file could not be written
  DUNZIP_ERR_UNSAFE_NAME = 110,// member name would leave the destination
  DUNZIP_ERR_LINK = 111,       // member is a symbolic link; never made into one
  DUNZIP_ERR_DESTINATION = 112,// destination folder empty or not creatable
  DUNZIP_ERR_EXISTS = 113      // file exists and replaceExisting is 0
};

#if defined(_WIN32) && !defined(_WIN64)
#pragma pack(push, 1)
struct UnzipCommand {
  int32_t structSize;        //   0: sizeof(UnzipCommand), 142
  int32_t function;          //   4: operation code; 8 = extract one item
  const char* zipFile;       //   8: archive path
  int32_t reserved12;        //  12
  int32_t reserved16;        //  16
  int32_t itemIndex;         //  20: zero-based member index
  const char* destination;   //  24: destination folder
  int32_t reserved28;        //  28
  int32_t reserved32;        //  32
  // Option words, non-zero = on; dunzip_dll.cpp tells what each one does.
  int32_t replaceExisting;   //  36: an existing file is replaced
  int32_t createDestination; //  40: a missing destination folder is made
  int32_t reserved44;        //  44
  int32_t restoreTimes;      //  48: the stored times (the first mode option)
  int32_t restoreReadOnly;   //  52: the read-only bit (the second mode option)
  int32_t makeFolders;       //  56: folder members make their folders
  uint8_t reserved60[32];    //  60..91
  int32_t passPhraseFlag;    //  92: 1 = use passPhrase
  const char* passPhrase;    //  96
  int32_t reserved100;       // 100
  int32_t reserved104;       // 104
  int32_t keepArchiveOpen;   // 108: the archive stays open between calls
  uint8_t reserved112[30];   // 112..141
};
#pragma pack(pop)

static_assert(sizeof(UnzipCommand) == 142, "UnzipCommand must be 142 bytes");
static_assert(offsetof(UnzipCommand, function) == 4, "layout");
static_assert(offsetof(UnzipCommand, zipFile) == 8, "layout");
static_assert(offsetof(UnzipCommand, itemIndex) == 20, "layout");
static_assert(offsetof(UnzipCommand, destination) == 24, "layout");
static_assert(offsetof(UnzipCommand, replaceExisting) == 36, "layout");
static_assert(offsetof(UnzipCommand, createDestination) == 40, "layout");
static_assert(offsetof(UnzipCommand, restoreTimes) == 48, "layout");
static_assert(offsetof(UnzipCommand, restoreReadOnly) == 52, "layout");
static_assert(offsetof(UnzipCommand, makeFolders) == 56, "layout");
static_assert(offsetof(UnzipCommand, passPhraseFlag) == 92, "layout");
static_assert(offsetof(UnzipCommand, passPhrase) == 96, "layout");
static_assert(offsetof(UnzipCommand, keepArchiveOpen) == 108, "layout");
static_assert(offsetof(UnzipCommand, reserved112) == 112, "layout");

// Signature of the exported entry point (cdecl, undecorated name "dunzip").
typedef int32_t (*DunzipFunction)(UnzipCommand* command);
#endif
