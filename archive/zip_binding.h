// Binding of the two zip libraries, DZIP32.DLL and DUNZIP32.DLL: loaded once at
// start-up, their entry points resolved (a missing one is reported with the stop
// icon), released at exit. Reference counts and module handles are per library.
#pragma once

#include <windows.h>

#include "ziplib/dunzip.h"

struct ZipEntryPoint {
  const char* name;  // nullptr (or "") ends the table
  FARPROC address;   // null until resolved, and when resolution failed
};

struct ZipLibrary {
  const char* fileName;
  ZipEntryPoint* entryPoints;
  int referenceCount;
  HMODULE module;
};

ZipLibrary& DzipLibrary();
ZipLibrary& DunzipLibrary();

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
