// What a run leaves for a deployment tool besides its exit code: the result
// file (/result:PATH), a small INI file with the outcome, the exit code, the
// stop reason or each failure, the message boxes and the deployment tags the
// run recorded; and a copy of the install trace (/log:PATH). Both are written
// at the end of the run, each in one step.
#pragma once

#include <string>

// The outcome word of an exit code: "completed", "stopped", "completed with
// failures".
const char* RunOutcome(int exitCode);

// The result file's text for a run that ends with `exitCode`: section [Result]
// (Outcome, ExitCode, RestartNeeded 0 or 1, StopReason when stopped, Failures
// and Failure1..N),
// [Messages] (Message1..N, the texts of the run's message boxes) and one
// section "Model_Svr\<letter>_Data" per category of the deployment tags written
// (item=value, as in the registry). Line ends in texts become blanks.
std::string RunResultText(int exitCode);

// Writes `bytes` to `path` in one step: into a new file beside it under a
// temporary name ("~qel<process id><counter>.tmp"), every write and the close
// checked, then moved over `path`. On failure nothing is left and *why says
// what went wrong.
bool WriteFileInOneStep(const std::string& path, const std::string& bytes, std::string* why);

// Writes the result file and copies the trace, as the run's options ask. A
// file that cannot be written (a folder that does not exist, say) is named on
// the standard error stream and, when the trace is this run's, in the trace;
// it does not change the exit code. The trace is copied only when this run
// began it (a run stopped by another one's lock has no trace of its own).
void WriteRunResult(int exitCode);

// A quiet run's message box in the trace, once this run has begun the trace.
void TraceQuietBox(const std::string& text);
