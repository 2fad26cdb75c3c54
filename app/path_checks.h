// The check, before the run changes anything, that this program can name every
// folder it works in: the package folder (the program's own), the home folder
// and the Trilogy runtime folders. The program is an ANSI program: it names
// files in the ANSI code page and in at most kLongestPath characters. A folder
// whose name the code page cannot hold would be another folder to it (with "?"
// in it, or a look-alike letter), and a folder whose path leaves no room for the
// deepest file the package writes below it would fail that file half-way
// through the run; either stops the run first, with the real reason.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/run_end.h"
#include "register/trilogy_folders.h"

// The longest path this program's file calls take: MAX_PATH less its zero.
constexpr size_t kLongestPath = 259;
// The longest temporary name made beside a file that is written: a copy's
// "~qel" + 8 + up to 8 hexadecimal digits + ".tmp" (the unzip library's "~dz"
// names have 23 characters).
constexpr size_t kTemporaryNameRoom = 24;

// The characters that `relative` (a path below a folder, '\'-separated, of a
// file or of a folder that gets files) takes below that folder: its folder part
// and a backslash, then its name or a temporary name beside it, whichever is
// longer.
size_t RoomBelow(const std::string& relative);

// The member of `relatives` that takes the most room (the first of several);
// empty for none.
std::string DeepestBelow(const std::vector<std::string>& relatives);

// By how many characters a folder of `folderLength` characters, a backslash
// and RoomBelow(`relative`) go beyond kLongestPath; 0 when they fit.
size_t PathExcess(size_t folderLength, const std::string& relative);

// What the package in PackageDir writes below the home folder, relative to it:
// the members of each archive below its work folder
// (Temp\<program>\<process id>\qel<n>.tmp, with room for what nested archives
// put there), the files of the install and data archives in bin, a file in the
// folder of each model archive of model.zip below config, the template price
// list, LocalTag.dat and the application log. Archives that cannot be read add
// only their work folder.
std::vector<std::string> HomeFilesOfPackage();

// What the package in PackageDir writes below the Trilogy folder `folder` (a
// member of TrilogyFolders), relative to it: the members of the runtime
// archive of its component, and of support.zip for the Lib folder. Empty when
// the package carries none of them.
std::vector<std::string> TrilogyFilesOfPackage(const std::string* folder);

// The check, once the profile names the application's settings: the package
// folder (the program's folder in Unicode, GetModuleFileNameW), the recorded
// home folder and the Trilogy folder values (in Unicode, as the registry holds
// them) that the package writes to. The first that cannot be used is named in a
// message box and in the trace ("The package folder's name cannot be used by
// this program: ...", "The home folder's path is too long by N characters for
// ..."), and its stop is the answer: kStopPathNotRepresentable or
// kStopPathTooLong. Null when every one can be used. A recorded home folder
// that does not exist, or that the home folder's own check refuses, is left to
// the main installation check.
const StopCode* CheckRunPaths();
