// The installed application's home folder: which product of the built-in
// product table is installed, where its home folder is (in 8.3 short form), and
// the key paths under which the application keeps its machine-wide values.
#pragma once

#include <string>

struct ProductRow {
  int id;
  const char* name;
  const char* defaultHome;
};

extern const ProductRow ProductTable[2];

// "\Software\<registry key>\<profile>\<name>"; an empty profile stands for the
// application's profile name.
std::string AppKeyPath(const std::string& name, const std::string& profile = std::string());

std::string GetProductName();
int GetProductId();
const ProductRow* FindProduct(int id);

// HomeDir joined with `sub` (a backslash is put between them unless `sub` starts
// with one). HomeDir is looked up on first use and then kept for the process;
// the recorded folder loses its trailing backslashes, and HomeDir is only ever
// an absolute path (drive or UNC) of an existing folder that is no drive root
// and not the Windows folder or below it (CheckInstallationFolder). While there
// is none, the result is empty whatever `sub` is.
std::string GetHomeDir(const std::string& sub = std::string());

// The home folder as the registry records it (home_path), in Unicode, without
// its trailing backslashes; false when none is recorded, where GetHomeDir takes
// the product's default folder.
bool RecordedHomeFolderWide(std::wstring* folder);

// Why the last lookup of HomeDir refused the recorded folder, naming it
// ("Home folder refused, <why>: home_path <folder>"); empty when it refused none.
std::string HomeDirRefusal();

// True for an absolute path (IsAbsolutePath) naming an existing folder.
bool IsAbsoluteFolderPath(const std::string& path);

// Forgets the cached product and home folder (tests).
void ResetHomeDirCache();
