// What the run's steps will change among the installed files, worked out from
// the unpacked work folders before the first step that writes outside the work
// root, in the order of the steps; and the check, at that point, that none of
// the files they would replace or remove is held open by another program, so
// that a running application gives a retry rather than a mix of old and new
// files.
#pragma once

#include <string>
#include <vector>

#include "archive/file_changes.h"

// Every file the deployment steps will write or remove when they succeed, each
// step's in its own order, the steps in the run's: the install-files step's
// copies, cfgapp.exe, plstadmn.exe, the help files, the bitmap, the data
// files, the members of the model archives in their model folders, the support
// files, the template price list, the members of the product help, and the
// Trilogy runtime files. Formed from the steps' own destinations. Not foreseen:
// what the programs the steps start do (installers, merges, registrations, the
// price-list loader), the bookkeeping's records, and the obsolete model folders
// that the run deletes after its steps. An existing file that already holds its
// new bytes is listed too, as a replacement: DropUnchangedFiles leaves such
// files out, as the steps leave them in place. Reads only.
std::vector<FileChange> ListRunFileChanges();

// The files of `changes` that stand now and that another program holds open
// (FileInUse), each once, in the order of `changes`; a file that already holds
// the bytes its step would give it is not among them (DropUnchangedFiles): the
// step leaves it as it is.
std::vector<std::string> FilesInUse(const std::vector<FileChange>& changes);

// The stop's text for a file in use, naming it by `path`.
std::string FileInUseText(const std::string& path);

// The stop for the files of `inUse` (FilesInUse, not empty): the work root goes
// (with the decrypted content of the unpack steps), the first file is named in
// a message box and in the trace, in its long form, each further one in the
// trace.
void StopForFilesInUse(const std::vector<std::string>& inUse);

// The run's check before its first change: when a file that the steps would
// replace or remove is in use, the work root goes (with the decrypted content
// of the unpack steps), the first such file is named in a message box and in
// the trace, in its long form, each further one in the trace, and the answer is
// false: the run stops with nothing changed. True when none is in use, and when
// the check itself could not be made (traced).
bool CheckFilesInUse();
