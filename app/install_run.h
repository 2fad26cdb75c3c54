// The installation run: the whole life of the program, from the package folder
// and the trace through the pre-flight checks and the installation steps to the
// clean-up. Its code is 0 after a completed run (or a plan made), 1 after a
// stop condition (whose StopCode it notes) and 2 after a run with failures
// (app/run_end.h).
#pragma once

#include <string>

#include "env/package_paths.h"

// With /plan the run goes as far as its check of the files in use and then
// makes its plan instead of its steps (app/run_plan.h): it changes nothing.
int InstallRun();

// The folder part of a command line, as the run reports it: the program path up
// to its last backslash, still with its opening quote when it was quoted.
std::string RawFolderOfCommandLine(const std::string& commandLine);
// RawFolderOfCommandLine without the opening quote.
std::string PackageDirOfCommandLine(const std::string& commandLine);
