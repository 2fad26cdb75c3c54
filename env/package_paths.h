// The process-wide paths of the upgrade package that every step reads: the
// folder that holds the running program and its tag file. Set by the run,
// read by the steps, the trace and the bookkeeping.
#pragma once

#include <string>

// The folder that holds the running program (the unpacked upgrade package).
extern std::string PackageDir;
// PackageDir + "\package.tag", set by the package-tag check.
extern std::string PackageTagPath;
// `name` in the package folder: PackageDir, a backslash and the name. Not
// JoinPath: the backslash goes before the name even when PackageDir is empty
// (the program was started by its bare name), so that the file is then looked
// for in the root of the current drive, not in the current folder, as the
// run's own trace and tag file are.
std::string InPackageDir(const std::string& name);

// Empties both paths.
void ResetPackagePaths();
