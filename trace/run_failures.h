// The run's record of what failed: every unpack, copy, installer start, registry
// merge and registration that did not succeed is recorded here by the step that
// saw it (after the step's own trace entry). At its end the run keeps the
// package's archives and ends with exit code 2 when anything was recorded.
// Beside it, whether a program the run started asked for a restart of the
// machine, which a quiet run's exit code tells (3010).
#pragma once

#include <string>
#include <vector>

// Records one failure; `what` is a short description for the run's summary.
void RecordRunFailure(const std::string& what);

// The usual account of a failure: `traced` written to the install trace, then
// `what` recorded as above.
void TraceRunFailure(const std::string& traced, const std::string& what);

// The failures recorded so far, in the order they were recorded.
const std::vector<std::string>& RunFailures();

// Notes that a program of this run asked for a restart of the machine (which
// the run never makes itself).
void RecordRestartNeeded();
// True once RecordRestartNeeded was called in this run.
bool RestartNeeded();

// Forgets every failure and the restart asked for (tests).
void ResetRunFailures();
