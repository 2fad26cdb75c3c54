// The run's process-wide values taken back to their start, for a caller that
// plays more than one run (or parts of one) in a single process, as the tests
// do: each module's own reset, called from here because the run sits above
// every module whose values it holds.
#pragma once

// Forgets everything a run found, formed or recorded: the package paths, the
// product and home folder, the work folder and its counter, the archive paths
// and work folders of the unpack steps, the tag file's lines and the records
// written, the run's failures, the restart asked for and the stop it came to,
// the Selling Chain version, the Trilogy folders, the archives' pass phrase,
// the trace's start and its copy, the log's start, the message-box texts, the
// run options, the application profile's names and the values written to it,
// and the test seams (framework start-up, elevation probe, group call) back to
// the real ones.
// Removes nothing on disk and leaves bound libraries and running programs alone.
void ResetRunState();
