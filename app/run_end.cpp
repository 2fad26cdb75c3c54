/*
 * Holds the one stop a run has come to and turns the run's own code into the exit code, which can
 * differ from it only in a quiet run.
 */
#include "app/run_end.h"

#include "framework/run_options.h"
#include "trace/run_failures.h"

namespace {
const StopCode* g_stop = nullptr;
std::string g_reason;
}  // namespace

int StopRun(const StopCode& code, const std::string& reason) {
  // Keeps the address, so the code must outlive the run, as the kStop constants do.
  g_stop = &code;
  g_reason = reason;
  return kExitStopped;
}

const StopCode* RunStopCode() { return g_stop; }

const std::string& RunStopReason() { return g_reason; }

int RunExitCode(int runCode) {
  if (!CurrentRunOptions().quiet) return runCode;
  switch (runCode) {
    case kExitCompleted:
      return RestartNeeded() ? kQuietExitRestartNeeded : 0;
    case kExitStopped:
      return g_stop != nullptr ? g_stop->quietExitCode : kQuietExitFailed;
    default:
      return kQuietExitFailed;
  }
}

void ResetRunEnd() {
  g_stop = nullptr;
  g_reason.clear();
}
