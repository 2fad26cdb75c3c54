// The process-wide paths of the upgrade package that every step reads: the
// folder that holds the running program and its tag file. Set by the run,
// read by the steps, the trace and the bookkeeping.
#pragma once

#include <string>

// The folder that holds the running program (the unpacked upgrade package).
extern std::string PackageDir;
// PackageDir + "\package.tag", set by the package-tag check.
extern std::string PackageTagPath;
// Empties both paths.
void ResetPackagePaths();
