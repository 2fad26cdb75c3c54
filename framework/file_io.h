// Whole files: one read into memory, and a finished file moved over another in
// one step, so that the name holds the old file or the new one at every moment.
// Portable (no Windows headers but the Windows-only part below), for the
// modules the native build and the stand-alone settings tool compile too.
#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

// Whether other programs may write a file while it is read whole.
enum class WhileRead {
  kOthersMayWrite,
  // Refused while another program has the file open for writing (a file that
  // is read to be rewritten); on Windows only, elsewhere as kOthersMayWrite.
  kNoWriters,
};

// Replaces `bytes` with the whole content of the file at `path`; false, and
// `bytes` untouched, when the file cannot be opened or a read fails.
bool ReadWholeFile(const std::string& path, std::string* bytes,
                   WhileRead sharing = WhileRead::kOthersMayWrite);

// Moves the closed file `from` over the file `to` in one rename that replaces
// it. A read-only `to` loses that attribute first and gets it back when the
// move fails; a folder is never replaced. On failure `to` is as it was.
bool MoveFileOver(const std::string& from, const std::string& to);

#ifdef _WIN32

// What a move over a read-only file does with its attribute.
enum class ReadOnlyDestination {
  // Left alone: the system's rename decides (Windows refuses the move, Wine
  // makes it). For a link, whose attributes are its target's.
  kLeft,
  // Cleared first and put back when the move fails; a folder is never replaced.
  kMadeWritable,
};

// Whether the two open files hold the same bytes: their sizes first, and only
// when those are equal their bytes, read side by side from the start in blocks
// until the first that differs. False when a read fails. Moves both files'
// positions.
bool SameBytes(HANDLE a, HANDLE b);

// The same for the files at two paths, each opened for reading only while
// others may read, write or remove it; false when either is no file that can be
// opened so (missing, a folder, held open without sharing).
bool SameFileBytes(const std::string& a, const std::string& b);

// Renames the file open as `file` (opened with DELETE access) to `destination`
// in one step, through its handle, replacing a file of that name. On failure
// the destination is as it was.
bool MoveOpenFileOver(HANDLE file, const std::string& destination, ReadOnlyDestination readOnly);

#endif
