// Work folders: the run's private temporary folder below HomeDir\Temp, unique
// work paths in it, folder creation with parents, and extraction of one archive
// into one folder through DUNZIP32.DLL.
#pragma once

#include <string>

#include "ziplib/dunzip.h"

// HomeDir\Temp\<program base name>\<process id as %08x>; empty until the first
// MakeWorkDir of the run and again after CleanupWorkRoot.
extern std::string WorkRoot;
// Raised before every name MakeWorkDir forms; never reset by the run.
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
// Forgets WorkRoot, the counter, the folders noted in WorkRoot's list and
// whether the causes of unreadable archives were traced, without removing
// anything.
void ResetWorkDirs();

// The list, in WorkRoot, of the folders outside it in which the run makes
// temporary files.
extern const char kTemporaryFolderList[];

// Notes `folder` (a folder outside WorkRoot in which the run is about to make
// temporary files: "~qel" names beside the files it replaces, the unzip
// library's "~dz" names in a destination) in WorkRoot's list, once per folder
// and run, before the first such file is made. Nothing is noted while WorkRoot
// is not formed (the unpack steps form it before anything is deployed). Safe to
// call from several threads.
void NoteTemporaryFolder(const std::string& folder);

// True for a name that only our own code gives its temporary files and folders:
// "~qel" + the process id as 8 hexadecimal digits + a hexadecimal counter +
// ".tmp" (with `processId`, only that process's), "~dz" + 16 hexadecimal digits
// + ".tmp", and a name ending in ".~old" + digits. Case is ignored.
bool IsLeftTemporaryName(const std::string& name, unsigned long processId);

// Removes, in the folder `folder` itself (not below it), the entries that
// IsLeftTemporaryName takes for `processId`'s: files, and folders with
// everything in them. A link is never followed, removed or descended into, and
// nothing is done when `folder` is not absolute or is, or lies below, a link.
// The count of entries removed.
unsigned RemoveLeftTemporaryNames(const std::string& folder, unsigned long processId);

// Removes the work roots that earlier runs left below HomeDir\Temp\<program
// base name>: folders named by a process id (8 hexadecimal digits) of a process
// that no longer runs. Before each goes, the temporary names that run left in the
// folders of its list are removed (RemoveLeftTemporaryNames). Links and other
// names are left alone; when that folder or a folder on its way is a link,
// nothing is removed there and the trace says so.
void RemoveStaleWorkRoots();
