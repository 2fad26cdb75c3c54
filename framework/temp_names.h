// Our temporary names, made, recognised and noted in one place: the run's
// files and folders beside what it replaces ("~qel", the process id as 8
// hexadecimal digits, a hexadecimal counter, ".tmp"), the unzip library's
// ("~dz", 16 hexadecimal digits, ".tmp"), and the note of each folder outside
// the run's work root in which such names are about to be made, in a list the
// work-root code names, so that the next run can remove what a killed one left.
#pragma once

#include <string>

// A name beside `path` (in its folder) that no other file of this process
// uses: "~qel", this process's id, a counter raised on every call, ".tmp".
std::string TempNameBeside(const std::string& path);

// True for a name that only our own code gives its temporary files and folders:
// "~qel" + the process id of `processId` as 8 hexadecimal digits + a hexadecimal
// counter + ".tmp" (a run's copies beside the files it replaces), and "~dz" + 16
// hexadecimal digits + ".tmp" (the unzip library's files and folder beside the
// members it extracts). Case is ignored.
bool IsLeftTemporaryName(const std::string& name, unsigned long processId);

// Where NoteTemporaryFolder notes: the run's work root, whose own folders need
// no note, and the list file in it. Empty while no work root is formed; a new
// root forgets the folders noted in the one before.
void SetTemporaryFolderList(const std::string& workRoot, const std::string& listFile);

// Notes `folder` (a folder outside the work root in which the run is about to
// make temporary files: "~qel" names beside the files it replaces, the unzip
// library's "~dz" names in a destination) in the list, once per folder and
// work root, before the first such file is made. Nothing is noted while no
// list is set (the unpack steps form the work root before anything is
// deployed). Safe to call from several threads.
void NoteTemporaryFolder(const std::string& folder);
