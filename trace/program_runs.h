// The run's account of the external programs it starts: one still running at its
// bound is ended with every process it started, named in the install trace with
// its bound and counted as a failure of the run; one that could not be started
// is named in the trace and counted by the callers that must have it run.
#pragma once

#include <string>

#include "framework/command_line.h"

// RunProcess with kEndAtBound, and the account of a program ended at its bound:
// "<command line> did not finish within <N> s and was ended".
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

// EndBackgroundPrograms(boundMs), with the account above for each one ended.
void EndBackgroundProgramsReported(unsigned long boundMs);
