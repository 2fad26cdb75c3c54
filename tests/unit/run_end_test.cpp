// How a run's end becomes its exit code: the run's own code without /quiet,
// Windows Installer's code for the same end with it.
#include "app/run_end.h"

#include <gtest/gtest.h>

#include "app/run_state.h"
#include "framework/run_options.h"
#include "trace/run_failures.h"

namespace {

TEST(RunExitCode, QuietRunsEndWithWindowsInstallerCodesOthersWithTheirOwn) {
  // The run code gives the shown column directly: 0, 1 or 2. With quiet the stop code decides as
  // well, and a stop without a special code of its own, or with none noted, gives 1603. A restart
  // asked for changes only a completed quiet run, from 0 to 3010.
  const struct {
    const char* label;
    int runCode;
    const StopCode* stop;  // null: no stop noted
    bool restartNeeded;
    int shown;  // without /quiet
    int quiet;
  } cases[] = {
      {"completed", kExitCompleted, nullptr, false, 0, 0},
      {"completed, a restart asked for", kExitCompleted, nullptr, true, 0, 3010},
      {"completed with failures", kExitCompletedWithFailures, nullptr, false, 2, 1603},
      // A failure outweighs the restart.
      {"completed with failures, a restart asked for", kExitCompletedWithFailures, nullptr, true, 2,
       1603},
      {"a file in use", kExitStopped, &kStopInUse, false, 1, 1618},
      {"another run", kExitStopped, &kStopAnotherRun, false, 1, 1618},
      {"a wrong command line", kExitStopped, &kStopBadSwitch, false, 1, 1639},
      {"no main installation", kExitStopped, &kStopNotInstalled, false, 1, 1603},
      {"a runtime library missing", kExitStopped, &kStopRuntimeMissing, false, 1, 1603},
      {"no administrator rights", kExitStopped, &kStopNotAdmin, false, 1, 1603},
      {"a damaged package", kExitStopped, &kStopPackageDamaged, false, 1, 1603},
      {"a name the code page cannot hold", kExitStopped, &kStopPathNotRepresentable, false, 1, 1603},
      {"a path too long", kExitStopped, &kStopPathTooLong, false, 1, 1603},
      {"the framework", kExitStopped, &kStopFramework, false, 1, 1603},
      {"a stop that noted no code", kExitStopped, nullptr, false, 1, 1603},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (bool quiet : {false, true}) {
      // The noted stop and the restart mark outlive a case. Without the reset, the "another run"
      // stop would still be there for later cases that note none.
      ResetRunState();
      RunOptions options;
      options.quiet = quiet;
      SetRunOptions(options);
      if (c.stop != nullptr) {
        // StopRun hands back the code for a stopped run, so a caller can return its result
        // directly.
        EXPECT_EQ(StopRun(*c.stop), kExitStopped);
      }
      if (c.restartNeeded) RecordRestartNeeded();
      EXPECT_EQ(RunExitCode(c.runCode), quiet ? c.quiet : c.shown) << (quiet ? "quiet" : "shown");
      // This compares addresses: the run keeps a pointer to the very StopCode object it was given,
      // or null when no stop was noted.
      EXPECT_EQ(RunStopCode(), c.stop);
    }
  }
  // The last case leaves its state behind, so it is cleared here for other tests in the same
  // process, and the clearing itself is checked.
  ResetRunState();
  EXPECT_EQ(RunStopCode(), nullptr);
  EXPECT_FALSE(RestartNeeded());
}

}  // namespace
