// Work folders: the run's private temporary folder below HomeDir\Temp (its work
// root), unique work paths in it, folder creation with parents, and the removal
// of the work root at the run's end. The unzip routine (unzip.h) extracts into
// them; the clean-up of what ended runs left is ended_runs.h.
#pragma once

#include <string>

// HomeDir\Temp\<program base name>\<process id as %08x>; empty until the first
// MakeWorkDir of the run and again after CleanupWorkRoot. Formed by UseWorkRoot.
extern std::string WorkRoot;
// Raised before every name MakeWorkDir forms; never reset by the run.
extern unsigned WorkNameCounter;

// Makes `root` the run's work root (not creating it): WorkRoot, and the list
// in it of the folders outside it in which the run makes temporary files
// (SetTemporaryFolderList). An empty root forgets both.
void UseWorkRoot(const std::string& root);

// A path below WorkRoot (prefix + hexadecimal counter + ".tmp", prefix and
// counter 8 characters together) that did not exist when looked at. Creates
// WorkRoot when needed, not the returned path.
std::string MakeWorkDir(const std::string& prefix);

// 0 when the folder exists on return (found or created with its missing
// parents); -1 on failure, also when the path is an existing file.
int MakeDirPath(const std::string& path);

// Removes WorkRoot with everything in it, if it was formed, and forgets it.
void CleanupWorkRoot();
// Forgets WorkRoot, the counter, the folders noted in WorkRoot's list and
// whether the causes of unreadable archives were traced (ResetUnzipCauses),
// without removing anything.
void ResetWorkDirs();

// The list, in WorkRoot, of the folders outside it in which the run makes
// temporary files (NoteTemporaryFolder).
extern const char kTemporaryFolderList[];
