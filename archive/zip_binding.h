// Binding of the two zip libraries, DZIP32.DLL and DUNZIP32.DLL: loaded once at
// start-up from the program's own folder, their entry points resolved (a missing
// one is reported with the stop icon), released at exit. Reference counts and
// module handles are per library.
#pragma once

#include <windows.h>

#include <string>

#include "ziplib/dunzip.h"

struct ZipEntryPoint {
  const char* name;  // nullptr (or "") ends the table
  FARPROC address;   // null until resolved, and when resolution failed
};

struct ZipLibrary {
  // The library's file name, loaded from the program's own folder; a name with a
  // folder in it is loaded from there.
  const char* fileName;
  ZipEntryPoint* entryPoints;
  int referenceCount;
  HMODULE module;
};

ZipLibrary& DzipLibrary();
ZipLibrary& DunzipLibrary();

// Restricts this process's library search: a library asked for by name then
// comes from the system folder only (where the system lacks
// SetDefaultDllDirectories, at least the current folder leaves the search).
// Called first thing at start-up, before any library is loaded.
void RestrictLibrarySearch();

// The full path a library file name is loaded from: the program's own folder
// and the name, or the name itself when it holds a folder. Empty when the
// program's folder cannot be told.
std::string ZipLibraryPath(const std::string& fileName);

class ZipLibraryBinding {
 public:
  explicit ZipLibraryBinding(ZipLibrary& library);
  ~ZipLibraryBinding();
  ZipLibraryBinding(const ZipLibraryBinding&) = delete;
  ZipLibraryBinding& operator=(const ZipLibraryBinding&) = delete;

 private:
  ZipLibrary& library_;
};

// The resolved "dunzip" entry point, or null when it is unavailable.
DunzipFunction DunzipEntryPoint();
