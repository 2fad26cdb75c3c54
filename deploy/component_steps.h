// The application component steps: cfgapp.exe, plstadmn.exe, the help files, the
// bitmap and the data files put into HomeDir\bin, the support files into the
// Trilogy Lib folder, each deployed item reported to the bookkeeping; and the two
// lookups that find the Trilogy Lib folder.
#pragma once

#include <string>
#include <vector>

#include "archive/folder_tree.h"

// The single-file steps: the work folder's file replaces HomeDir\bin's, is
// recorded in category I under the archive that delivered it, traced and
// reported on the console. A missing source does nothing and says nothing.
void DeployCfgApp();    // cfgapp.exe from cfgapp.zip
void DeployPlstAdmn();  // plstadmn.exe from plstadmn.zip
void DeployBitmap();    // tesmarq.bmp from tesmarq.zip

// The folder steps: every entry of the work folder (files and sub-folders) is
// copied under its own name. A copy that fails is traced "Could not copy %s to
// %s", counts as a failure of the run and is not recorded; the step goes on.
// Help files: into HomeDir\bin; help.zip is recorded once after the walk (with
// the stamp of cfgapp.hlp) when no copy failed, and also when there was nothing
// to copy, as a record of nothing deployed (RecordItemNothingDeployed).
void DeployHelpFiles();
// Data files: into HomeDir\bin, each recorded in category D with its stamp.
void DeployDataFiles();
// Support files: into GetTrilogyLibDir() (asked once, when there are files),
// each recorded in category S by its tag value only. The Lib folder is never
// created; a Lib folder that RuntimeFolderUsable refuses gets none of them.
void DeploySupportFiles();

// The component steps, for the copies each would make.
enum class ComponentStep { kCfgApp, kPlstAdmn, kHelp, kBitmap, kData, kSupport };

// The copies `step` would make now, in its own order, (work-folder entry,
// destination): the one file of a single-file step when its work folder has
// it; every entry of a folder step's work folder under its own name. The steps
// copy exactly these. Support files: none when the Lib folder would be
// refused (asked without tracing or recording anything). Reads only.
std::vector<TreeCopy> ComponentStepCopies(ComponentStep step);

// The installed Selling Chain version: HKLM \Software\Trilogy\Selling Chain
// "Version", "3.2" when missing. Kept once read; an empty value is not kept, so
// the registry is asked again next time.
std::string GetSellingChainVersion();
// The folder of the Trilogy runtime libraries: "Dll Path" under the Selling
// Chain key of the installed version, without trailing backslashes;
// "C:\Trilogy\Lib" when it is missing or empty. Not kept.
std::string GetTrilogyLibDir();
// Whether files may be copied into a Trilogy runtime folder (`what` names the
// value it comes from). A folder that CheckInstallationFolder refuses is traced
// "Runtime folder refused, <why>: <what> <folder>; its files are not copied"
// and counts as a failure of the run.
bool RuntimeFolderUsable(const std::string& what, const std::string& folder);
// Forgets the kept version (tests).
void ResetSellingChainVersion();
