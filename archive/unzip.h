// The unzip routine: one archive extracted into one folder through the unzip
// library's "dunzip" entry point (DUNZIP32.DLL), the command record it is given,
// and the steps' account of what the extraction came to.
#pragma once

#include <string>

#include "ziplib/dunzip.h"

// The command record for the first call: zero-filled, then size, operation,
// options (replace existing files, create the destination, make folders, keep
// the archive open), the two mode options (restore times and the read-only
// attribute: 1 in mode 0, 0 in mode 1) and, when `passPhrase` is
// given and not empty, the pass-phrase flag and pointer. The path texts must
// outlive the record.
UnzipCommand MakeUnzipCommand(const char* archive, const char* destination, int mode,
                              const char* passPhrase);

// What one extraction came to, from the unzip library's last answer.
enum class UnzipOutcome {
  kUnzipped,         // the archive's end was reached: every member is there
  kArchiveMissing,   // the archive is not there or cannot be opened
  kDamaged,          // not a zip archive, or a member's data or CRC is wrong
  kUnsupported,      // a compression method or an encryption the library does not read
  kWrongPassPhrase,  // an encrypted member, and no pass phrase or the wrong one
  kUnsafeMember,     // a member whose name would leave the destination, or a link
  kCouldNotWrite,    // the destination folder or a file in it could not be made or replaced
  kLibraryMissing,   // no unzip library or no "dunzip" in it: nothing was called
  kLibraryError,     // any other answer (a record the library refused, an unknown code)
};

// Extracts `archive` into the existing folder `destination` by calling "dunzip"
// with item index 0, 1, 2, ... while it answers 0. Without the entry point
// nothing is called and the outcome is kLibraryMissing; otherwise it is that of
// the last answer: kUnzipped only for 25 (the archive's end). The trace gets
// nothing from it but, once per run, why no archive can be read as it should
// (the library or its entry point missing, the archive settings not readable).
UnzipOutcome UnzipArchive(const std::string& archive, const std::string& destination, int mode);

// UnzipArchive with the steps' account of it. When the archive was not
// extracted, `failedFormat` goes to the trace (a format taking the archive and
// the destination, in that order) and, when the archive is there, "could not
// unzip <archive>" is recorded as a failure of the run. When it was,
// `unzippedFormat`, if given, goes to the trace the same way.
UnzipOutcome UnzipReported(const std::string& archive, const std::string& destination, int mode,
                           const char* failedFormat, const char* unzippedFormat = nullptr);

// Forgets whether the causes of unreadable archives were traced this run.
void ResetUnzipCauses();
