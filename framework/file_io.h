// Whole files: one read into memory, two files compared byte for byte, and
// the bytes of one open file copied into another.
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

#ifdef _WIN32

// Whether the two open files hold the same bytes: their sizes first, and only
// when those are equal their bytes, read side by side from the start in blocks
// until the first that differs. False when a read fails. Moves both files'
// positions.
bool SameBytes(HANDLE a, HANDLE b);

// The same for the files at two paths, each opened for reading only while
// others may read, write or remove it; false when either is no file that can be
// opened so (missing, a folder, held open without sharing).
bool SameFileBytes(const std::string& a, const std::string& b);

// Every byte of `in`, from where it stands, to `out`; false when a read or a
// write failed or wrote less than it was given.
bool CopyBytes(HANDLE in, HANDLE out);

#endif
