// DZIP32.DLL: our zip writer for the package builder.  Exports "dzip" (cdecl),
// which carries out one DzipCommand (see dzip.h) and prints nothing.
#include <windows.h>

#include "dzip.h"
#include "zip_writer.h"

extern "C" int32_t dzip(DzipCommand* cmd) {
  if (cmd == nullptr) return DZIP_ERR_RECORD;
  return zipRunCommand(*cmd);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
