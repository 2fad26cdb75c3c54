// qel_pack build: writes an upgrade package from a staging plan (pack_staging.h):
// the archives it carries (the summary names those left out), written with our
// own zip writer, deflated and encrypted with the pass phrase (the price lists
// for the loader are not encrypted), then qel_inst.dat, package.tag and the
// three programs beside them (signed when asked), and last package.sha256 with
// the SHA-256 of each. Progress goes to the standard error stream, the summary
// to standard output. Portable.
#pragma once

#include <string>
#include <vector>

#include "tools/pkgbuild/pack_staging.h"
#include "tools/pkgbuild/program_signing.h"

// The programs a package carries beside its archives.
extern const char* const kPackagePrograms[3];  // qel_inst.exe, DUNZIP32.DLL, DZIP32.DLL

// The first of `candidates` that holds all three programs; empty when none
// does. `missing` (when given) gets one line per candidate and missing file.
std::string FindProgramsFolder(const std::vector<std::string>& candidates,
                               std::vector<std::string>* missing);

// Why `package` cannot take a new package (it is a file, or a folder that is not
// empty), or empty when it can.
std::string PackageFolderProblem(const std::string& package);

// Writes the package into `package` (created when missing), the programs
// signed by `signer` when it is given. On failure prints the cause, removes
// what it wrote and returns false.
bool WritePackage(StagingPlan& plan, const std::string& package, const std::string& programs,
                  const std::string& passPhrase, const ProgramSigner* signer = nullptr);
