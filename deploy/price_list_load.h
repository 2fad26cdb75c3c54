// The price-list load: the package's price lists handed to the application's own
// loader, qeldownload.exe, npl before apl, and the template price list placed in
// HomeDir\data\Ref\template.
#pragma once

#include <string>
#include <vector>

#include "archive/folder_tree.h"

// The loader's command lines: the program name without a folder, its options,
// and the prepared archive's path quoted as one argument.
std::string NplLoaderCommand(const std::string& archivePath);  // qeldownload.exe -I <path>
std::string AplLoaderCommand(const std::string& archivePath);  // qeldownload.exe -I -Y <path>

// Prints "Processing plist files.", copies PriceListWorkDir\plist.zip into
// HomeDir\data\Ref\template, then for npl.zip and apl.zip in that order: copies
// it to nplfull.zip (aplfull.zip) beside it and runs the loader on the copy,
// waiting until it ends. The loader is the application's own,
// HomeDir\bin\qeldownload.exe, when it is there; otherwise it is found by the
// system's search order for a program named without a folder (see README). A
// copy that fails is traced "Could not copy %s to %s" and its loader is not
// started; that, a loader that could not be started and one that ended with
// an exit code other than 0 ("<command line> ended with exit code N") count as
// failures of the run.
void LoadPriceLists();

// The template copy the load would make: PriceListWorkDir\plist.zip onto
// HomeDir\data\Ref\template\plist.zip, when the work folder has it and there
// is a home folder; none otherwise.
std::vector<TreeCopy> PriceListTemplateCopies();
