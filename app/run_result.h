// What a run leaves for a deployment tool besides its exit code: the result
// file (/result:PATH), a small INI file that says "running" from the run's
// start and, replaced at its end, the outcome, the exit code, the stop reason
// or each failure, the message boxes and the deployment tags the run recorded;
// and the copy of the install trace (/log:PATH), which the trace writes entry
// by entry. Both paths are tried before the run, so that a run is never
// started that could not leave them.
#pragma once

#include <string>

#include "framework/run_options.h"

// The outcome word of a run's own code (kExit*, app/run_end.h): "completed",
// "stopped", "completed with failures".
const char* RunOutcome(int runCode);

// The result file's text for a run whose own code is `runCode`: section
// [Result] (Outcome, ExitCode as RunExitCode gives it, RestartNeeded 0 or 1,
// StopCode and StopReason when stopped, Failures and Failure1..N,
// RecordedNotDeployed when the run recorded items it deployed nothing for (their
// names, separated by "|"), then the run's package: PackageDir, Package and
// PackageVersion as its package.ini names it, when it does, and the run's start
// and end: Started, Ended),
// [Messages] (Message1..N, the texts of the run's message boxes) and one
// section "Model_Svr\<letter>_Data" per category of the deployment tags written
// (item=value, as in the registry); after a plan that was made, whose Outcome
// is "planned", [Plan] with Changes=N, Programs=M and Change1..N, its lines.
// Line ends in texts become blanks. Times
// are UTC in ISO 8601 form (2027-01-02T03:15:49Z); the start is the process's.
std::string RunResultText(int runCode);

// The result file's text while the run goes: [Result] with Outcome=running,
// PackageDir, Package, PackageVersion and Started as RunResultText has them.
std::string RunningResultText();

// Writes `bytes` to `path` in one step: into a new file beside it under a
// temporary name ("~qel<process id><counter>.tmp"), every write and the close
// checked, then moved over `path`. On failure nothing is left and *why says
// what went wrong.
bool WriteFileInOneStep(const std::string& path, const std::string& bytes, std::string* why);

// Whether WriteFileInOneStep could write `path` now, and the trace copy write
// to it: its folder exists, it is no folder, a file there can be written and
// replaced, and a new file can be made beside it. Leaves nothing behind (the
// file it makes goes when it is closed, or when the process ends) and an
// existing file as it was. False with *why.
bool CanWriteInOneStep(const std::string& path, std::string* why);

// Refuses, in `parsed` (valid false, error in the form the parse gives), a
// /log or /result path that this run could not write (CanWriteInOneStep), and
// the two switches naming the same file. Nothing when `parsed` is refused already.
void CheckRunFilePaths(ParsedRunOptions* parsed);

// The result file of a command line refused before the run (a wrong argument,
// or a /log path that could not be written), as WriteRunResult writes a
// stopped run's: only when the /result path it names can be written
// (CanWriteInOneStep) and is not the /log path. Nothing else is written.
void WriteRefusedCommandLineResult();

// Writes RunningResultText to the result file, once the run holds the run
// lock. A file that cannot be written is named on the standard error stream.
void WriteRunningResult();

// Writes the result file at the end of the run (`runCode` as for
// RunResultText), as the run's options ask, and
// names a trace copy that missed entries. A file that cannot be written (its
// folder went since the start, say) is named on the standard error stream and,
// when the trace is this run's, in the trace; it does not change the exit
// code. A run that did not start (`runStarted` false: another run holds the
// lock) leaves a result file that says "running" as it is: it is the other
// run's, or that of a run ended half-way, and either says more than "stopped".
void WriteRunResult(int runCode, bool runStarted);

// A quiet run's message box in the trace, once this run has begun the trace.
void TraceQuietBox(const std::string& text);

// Forgets the package's identity taken for the result (tests).
void ResetRunResult();
