// Replacing a file so that a kill at any instant leaves the old file or the new
// one whole: the one-step move of a finished file over another, and the one
// routine that puts new content in a file's place through a temporary file
// beside it (written, flushed, renamed over it through its open handle), with
// the temporary files and folders it makes under our temporary names.
// Portable (no Windows headers but the Windows-only part below): the scrambled
// settings file and the stand-alone settings tool move their files with
// MoveFileReplacing.
#pragma once

#include <string>

// Moves the closed file `from` over the file `to` in one rename that replaces
// it. A read-only `to` loses that attribute first and gets it back when the
// move fails; a folder is never replaced. On failure `to` is as it was.
bool MoveFileReplacing(const std::string& from, const std::string& to);

#ifdef _WIN32

#include <windows.h>

#include <functional>

#include "framework/scoped_handles.h"

// What a move over a read-only file does with its attribute.
enum class ReadOnlyDestination {
  // Left alone: the system's rename decides (Windows refuses the move, Wine
  // makes it). For a link, whose attributes are its target's.
  kAsTheRenameDecides,
  // Cleared first and put back when the move fails; a folder is never replaced.
  kMadeWritable,
};

// Renames the file open as `file` (opened with DELETE access) to `destination`
// in one step, through its handle, replacing a file of that name. On failure
// the destination is as it was.
bool RenameOpenFileReplacing(HANDLE file, const std::string& destination,
                             ReadOnlyDestination readOnly);

// Creates a new, empty file beside `path` under a temporary name (TempNameBeside,
// never an existing file's), its folder noted first (NoteTemporaryFolder), open
// for writing and for its rename; an invalid handle when none could be made.
ScopedHandle CreateTempFileBeside(const std::string& path, std::string* tempPath);

// Creates a new folder beside `path` under a temporary name, noted the same
// way; empty when none could be made.
std::string CreateTempFolderBeside(const std::string& path);

// How far ReplaceFileContent got.
enum class Replacement {
  kDone,
  kNoTemporaryFile,  // none could be made beside the destination
  kNotWritten,       // a write or the flush failed; the destination is as it was
  kNotMoved,         // the way could not be made or the move failed; as it was
  kNotClosed,        // in place, complete and flushed, but its close failed
};

// Puts a new file in the place of `destination`: a temporary file beside it,
// filled by `write`, flushed, then (after `makeWay`, when given, has cleared
// what stands there) renamed over the destination through its still open
// handle, and closed. Before the move every failure removes the temporary file
// and leaves the destination as it was. `error`, when given, receives the
// system's error code of the step that failed.
Replacement ReplaceFileContent(const std::string& destination,
                               const std::function<bool(HANDLE)>& write,
                               const std::function<bool()>& makeWay,
                               ReadOnlyDestination readOnly, DWORD* error = nullptr);

// The same with `bytes` for the content and nothing cleared first: a read-only
// destination is left to the system's rename.
Replacement ReplaceFileBytes(const std::string& destination, const std::string& bytes,
                             DWORD* error = nullptr);

#endif
