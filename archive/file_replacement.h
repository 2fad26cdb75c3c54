// Files and folders made beside a destination under this process's temporary
// names ("~qel", the process id, a counter, ".tmp"), which the next run's
// clean-up knows, their folder noted in the run's work folder; and the one
// routine that puts a new file in the place of another through such a file:
// written, flushed, renamed over it in one step, so that a kill at any instant
// leaves the old file or the new one whole.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "framework/file_io.h"
#include "framework/scoped_handles.h"

// Creates a new, empty file beside `path` under a temporary name (never an
// existing file's), open for writing and for its rename; an invalid handle when
// none could be made.
ScopedHandle CreateTempFileBeside(const std::string& path, std::string* tempPath);

// Creates a new folder beside `path` under a temporary name; empty when none
// could be made.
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
