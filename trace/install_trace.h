// The install trace: the record of a run in the package folder, qel_inst.trc.
// Every entry is the caller's text, a line end and a separator line of 24
// hyphens. The file is opened and closed for every entry.
#pragma once

#include <string>

// Writes one entry. `reset` empties the file first (only the run's start entry
// does that). The text is written literally, never used as a format. False when
// the file could not be opened; the entry is then lost.
bool WriteTrace(const std::string& text, bool reset = false);

// True once this process has begun the trace file anew (an entry written with
// `reset`): from then on the file is this run's record.
bool TraceStarted();

// Full path of the trace file, formed from the current package folder.
std::string TracePath();
// Forgets that the trace was begun in this process (TraceStarted is false again).
void ResetInstallTrace();
