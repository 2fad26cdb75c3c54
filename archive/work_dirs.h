// Work folders: the run's private temporary folder below HomeDir\Temp, unique
// work paths in it, folder creation with parents, and extraction of one archive
// into one folder through DUNZIP32.DLL.
#pragma once

#include <string>

#include "ziplib/dunzip.h"

// HomeDir\Temp\<program base name>\<process id as %08x>; empty until the first
// MakeWorkDir of the run and again after CleanupWorkRoot.
extern std::string WorkRoot;
// Raised before every name MakeWorkDir forms; never reset.
extern unsigned WorkNameCounter;

// A path below WorkRoot (prefix + hexadecimal counter + ".tmp", prefix and
// counter 8 characters together) that did not exist when looked at. Creates
// WorkRoot when needed, not the returned path.
std::string MakeWorkDir(const std::string& prefix);

// 0 when the folder exists on return (found or created with its missing
// parents); -1 on failure, also when the path is an existing file.
int MakeDirPath(const std::string& path);

// The command record for the first call: zero-filled, then size, operation,
// options, mode options (1 in mode 0, 0 in mode 1) and, when `passPhrase` is
// given and not empty, the pass-phrase flag and pointer. The path texts must
// outlive the record.
UnzipCommand MakeUnzipCommand(const char* archive, const char* destination, int mode,
                              const char* passPhrase);

// Extracts `archive` into the existing folder `destination` by calling "dunzip"
// with item index 0, 1, 2, ... while it answers 0. Without the entry point the
// code is -1 and nothing is called. True when `assumeSuccess` is true or the
// last code was 25 (the archive's end). Writes nothing to the trace.
bool UnzipArchive(const std::string& archive, const std::string& destination, int mode,
                  bool assumeSuccess);

// Removes WorkRoot with everything in it, if it was formed, and forgets it.
void CleanupWorkRoot();

// Removes the work roots that earlier runs left below HomeDir\Temp\<program
// base name>: folders named by a process id (8 hexadecimal digits) of a process
// that no longer runs. Links and other names are left alone.
void RemoveStaleWorkRoots();
