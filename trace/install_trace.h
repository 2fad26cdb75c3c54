// The install trace: the record of a run in the package folder, qel_inst.trc,
// and, where the run is asked for one (/log), a copy of it elsewhere that is
// written entry by entry with it. Every entry is the caller's text, a line end
// and a separator line of 24 hyphens. Each file is opened and closed for every
// entry, so both hold every entry up to the last one even when the process is
// ended half-way.
#pragma once

#include <string>

// Writes one entry, to the trace and then to its copy when one is set. `reset`
// empties the file first (only the run's start entry does that). The text is
// written literally, never used as a format. False when the trace file could
// not be opened; the entry is then lost there (the copy's result does not
// count).
bool WriteTrace(const std::string& text, bool reset = false);

// True once this process has begun the trace file anew (an entry written with
// `reset`): from then on the file is this run's record.
bool TraceStarted();

// Full path of the trace file, formed from the current package folder.
std::string TracePath();

// Sets the file that gets every later entry as well (empty: none). Its first
// entry empties it, as an entry written with `reset` does, so that it holds
// only entries written since. A copy that is the trace file itself (by any of
// its names) gets nothing more.
void SetTraceCopyPath(const std::string& path);
// Whether entries go to the trace file in the package folder (the default).
// Without it they go to the copy alone, and the run's start entry still begins
// this run's record (TraceStarted): a plan leaves no trace in its package.
void SetTraceFileWritten(bool written);

// Entries that could not be written to the copy since it was set.
unsigned TraceCopyEntriesLost();

// Forgets that the trace was begun in this process (TraceStarted is false
// again) and the copy, and writes the trace file again.
void ResetInstallTrace();
