// Entry point of qel_inst.exe: reads the switches, restricts the library search,
// binds the zip libraries, takes the run lock, runs the installation once,
// writes what the switches ask for at its end and ends with the run's exit
// code. The lock and the bindings are released in reverse order when they go
// out of scope. A wrong argument ends the program with the usage and exit code
// 1 before anything is written, so that a mistyped switch never starts a run
// that would wait for a user.
#include <windows.h>

#include <cstdio>

#include "app/install_run.h"
#include "app/run_lock.h"
#include "app/run_result.h"
#include "archive/zip_binding.h"
#include "framework/message_box.h"
#include "framework/run_options.h"
#include "trace/console_report.h"

int main() {
  const ParsedRunOptions parsed = ParseRunOptions(GetCommandLineA());
  if (!parsed.valid) {
    fprintf(stderr, "qel_inst: %s\n\n%s", parsed.error.c_str(), RunOptionsUsage().c_str());
    return 1;
  }
  if (parsed.options.help) {
    ConsoleWrite(RunOptionsUsage());
    return 0;
  }
  SetRunOptions(parsed.options);
  SetQuietBoxTrace(TraceQuietBox);

  RestrictLibrarySearch();
  ZipLibraryBinding zipBinding(DzipLibrary());
  ZipLibraryBinding unzipBinding(DunzipLibrary());
  // One run at a time, until its result and trace copy are written too. A
  // second run stops before it touches the first one's trace.
  RunLock lock;
  int exitCode = 1;
  if (!lock.Held()) {
    fprintf(stderr, "%s\n", kAnotherRunText);
    ShowMessageBox(kAnotherRunText, MB_OK, kBoxOnStandardErrorByCaller);
  } else {
    exitCode = InstallRun();
  }
  WriteRunResult(exitCode);
  fflush(stdout);
  return exitCode;
}
