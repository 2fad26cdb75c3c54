// How a run ends, as a deployment tool reads it: the stable word of each stop
// condition (StopCode in the result file, so that scripts never read message
// texts), the stop this run came to, and the exit code. Without /quiet the
// exit code is the run's own: 0 completed, 1 stopped, 2 completed with
// failures. A quiet run ends with the codes of Windows Installer, which
// deployment tools act on without any set-up: 0 completed; 3010 completed and
// a program asked for a restart; 1618 stopped before any change, worth a retry
// later; 1639 a wrong command line; 1603 anything else (completed with
// failures, or stopped for a reason that a retry does not mend).
#pragma once

#include <string>

constexpr int kExitCompleted = 0;
constexpr int kExitStopped = 1;
constexpr int kExitCompletedWithFailures = 2;

constexpr int kQuietExitRestartNeeded = 3010;
constexpr int kQuietExitRetryLater = 1618;
constexpr int kQuietExitWrongCommandLine = 1639;
constexpr int kQuietExitFailed = 1603;

// One stop condition: its word and the exit code of a quiet run that stops so.
struct StopCode {
  const char* word;
  int quietExitCode;
};

// Every stop condition, one line each.
inline constexpr StopCode kStopInUse = {"in-use", kQuietExitRetryLater};
inline constexpr StopCode kStopAnotherRun = {"another-run", kQuietExitRetryLater};
inline constexpr StopCode kStopNotInstalled = {"not-installed", kQuietExitFailed};
inline constexpr StopCode kStopRuntimeMissing = {"runtime-missing", kQuietExitFailed};
inline constexpr StopCode kStopNotAdmin = {"not-admin", kQuietExitFailed};
inline constexpr StopCode kStopPackageDamaged = {"package-damaged", kQuietExitFailed};
inline constexpr StopCode kStopPathNotRepresentable = {"path-not-representable", kQuietExitFailed};
inline constexpr StopCode kStopPathTooLong = {"path-too-long", kQuietExitFailed};
inline constexpr StopCode kStopBadSwitch = {"bad-switch", kQuietExitWrongCommandLine};
inline constexpr StopCode kStopFramework = {"framework", kQuietExitFailed};

// Notes that the run stops for `code` and answers kExitStopped, for
// "return StopRun(kStop...);". `reason` is the stop's text where no message
// box of the run gives it (a wrong command line); empty: the last box's text.
int StopRun(const StopCode& code, const std::string& reason = std::string());

// The stop this run came to; null while it has come to none.
const StopCode* RunStopCode();
// The reason given to StopRun; empty when the last message box gives it.
const std::string& RunStopReason();

// The exit code of a run whose own code is `runCode` (kExit*): `runCode`
// itself without /quiet; with it, Windows Installer's code for the run's end
// (a stop by its StopCode, a stop without one as 1603, a completed run as 3010
// once RestartNeeded()).
int RunExitCode(int runCode);

// Forgets the stop (tests).
void ResetRunEnd();
