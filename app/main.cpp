// Entry point of qel_inst.exe: reads the switches and tries the files they
// name, restricts the library search, binds the zip libraries, takes the run
// lock, writes the running result, runs the installation once with its trace
// copied as it goes, writes the end result and ends with the run's exit code
// (app/run_end.h). A plan (/plan) goes the same way but writes no trace into
// the package folder and no line to the application's log, and prints its
// plan alone. The lock and the bindings are released in reverse order
// when they go out of scope. A wrong command line (a wrong argument, or a /log
// or /result that could not be written) ends the program with the reason, the
// usage and exit code 1 (1639 when it asks to be quiet) before the run, so that
// a mistyped switch never starts a run that would wait for a user or leave no
// record; its result file, where it names one that can be written, says so.
#include <windows.h>

#include <cstdio>

#include "app/install_run.h"
#include "app/run_end.h"
#include "app/run_lock.h"
#include "app/run_result.h"
#include "archive/zip_binding.h"
#include "framework/message_box.h"
#include "framework/run_options.h"
#include "trace/app_log.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"

int main() {
  ParsedRunOptions parsed = ParseRunOptions(GetCommandLineA(), GetCommandLineW());
  CheckRunFilePaths(&parsed);
  if (!parsed.valid) {
    fprintf(stderr, "qel_inst: %s\n\n%s", parsed.error.c_str(), RunOptionsUsage().c_str());
    SetRunOptions(parsed.options);
    StopRun(kStopBadSwitch, parsed.error);
    WriteRefusedCommandLineResult();
    return RunExitCode(kExitStopped);
  }
  if (parsed.options.help) {
    ConsoleWrite(RunOptionsUsage());
    return 0;
  }
  SetRunOptions(parsed.options);
  SetQuietBoxTrace(TraceQuietBox);
  if (parsed.options.plan) {
    SetTraceFileWritten(false);
    SetAppLogWritten(false);
    SetConsoleProgressShown(false);
  }

  RestrictLibrarySearch();
  ZipLibraryBinding zipBinding(DzipLibrary());
  ZipLibraryBinding unzipBinding(DunzipLibrary());
  // One run at a time, until its end result is written too. A second run
  // stops before it touches the first one's trace, its copy or its running
  // result.
  RunLock lock;
  int runCode = kExitStopped;
  if (!lock.Held()) {
    fprintf(stderr, "%s\n", kAnotherRunText);
    ShowMessageBox(kAnotherRunText, MB_OK, kBoxOnStandardErrorByCaller);
    runCode = StopRun(kStopAnotherRun);
  } else {
    WriteRunningResult();
    SetTraceCopyPath(parsed.options.logPath);
    runCode = InstallRun();
  }
  WriteRunResult(runCode, lock.Held());
  fflush(stdout);
  return RunExitCode(runCode);
}
