// The run's account of the external programs it starts: one still running at its
// bound is ended with every process it started, named in the install trace with
// its bound and counted as a failure of the run; one that could not be started
// is named in the trace and counted by the callers that must have it run. The
// answers of the programs whose exit codes mean something are read here (a
// restart one asks for is noted for the result file, never made), and at the
// end of the run whatever a program that ended left running is ended and named.
#pragma once

#include <string>

#include "framework/command_line.h"

// RunProcess with kEndAtBound, and the account of a program ended at its bound:
// "<command line> did not finish within <N> s and was ended". A job that does
// not hold everything the program starts is named in the trace too (not a
// failure: the program runs all the same).
ProcessResult RunBoundedProgram(const std::string& program, const std::string& commandLine,
                                unsigned long boundMs,
                                ProcessWindow window = ProcessWindow::kHidden);

// RunSystemProgram with the same account. The command line goes to *commandLine
// when given.
ProcessResult RunBoundedSystemProgram(const std::string& fileName, const std::string& arguments,
                                      unsigned long boundMs,
                                      std::string* commandLine = nullptr);

// A program the run needed that could not be started: "Could not start
// <command line>" in the trace, and a failure of the run.
void ReportNotStarted(const std::string& commandLine);

// How a program's exit code is read.
enum class ExitCodes {
  // The price-list loader: 0 done, anything else a failure.
  kZeroOnly,
  // msiexec, in Windows Installer's convention: 0 done; 3010 done, the machine
  // needs a restart; 1641 done, the installer began a restart; 1618 a failure,
  // another installation is in progress; anything else a failure.
  kWindowsInstaller,
  // The VC runtime installer: as msiexec, and 1638 (a newer version is
  // installed already) done.
  kRuntimeInstaller,
};

// The answer of a program the run needed, after RunBounded*Program: true when
// it did its work. Not started: ReportNotStarted. Ended at its bound: already
// named. An exit code that is a failure: "<command line> ended with exit code N"
// (with the reason for 1618) in the trace and a failure of the run. A restart
// asked for: "<command line> ended with exit code N: <what it means>" on the
// console and in the trace, and RecordRestartNeeded(); 1638 of the runtime installer
// is traced the same way.
bool ReportProgramAnswer(const std::string& commandLine, const ProcessResult& result,
                         ExitCodes codes);

// EndBackgroundPrograms(boundMs), with the account above for each one ended.
void EndBackgroundProgramsReported(unsigned long boundMs);

// EndLeftProcesses, each process ended named in the trace: "<program file>
// (process <id>), left running by <command line>, was ended at the end of the
// run". Not a failure: the program the run started has answered for its work.
void EndProcessesLeftBehind();
