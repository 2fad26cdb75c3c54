/*
 * Holds the failures and the restart flag in two globals that last until ResetRunFailures or
 * process end.
 */
#include "trace/run_failures.h"

#include "trace/install_trace.h"

namespace {
std::vector<std::string> g_failures;
bool g_restartNeeded = false;
}  // namespace

void RecordRunFailure(const std::string& what) { g_failures.push_back(what); }

void TraceRunFailure(const std::string& traced, const std::string& what) {
  WriteTrace(traced);
  RecordRunFailure(what);
}

// Returns the live list, so later failures and a reset show through it.
const std::vector<std::string>& RunFailures() { return g_failures; }

void RecordRestartNeeded() { g_restartNeeded = true; }

bool RestartNeeded() { return g_restartNeeded; }

void ResetRunFailures() {
  g_failures.clear();
  g_restartNeeded = false;
}
