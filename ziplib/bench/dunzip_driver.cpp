// dunzip_driver: calls DUNZIP32.DLL's "dunzip" the way the installer does (the
// record of archive/work_dirs.cpp in mode 0, index 0, 1, 2, ... while it answers
// DUNZIP_OK), for the benchmark and for profiles under Wine.
//   dunzip_driver ARCHIVE DEST [PASS]
// Loads DUNZIP32.DLL from its own folder.  Prints to stderr the number of members,
// the last answer and the seconds spent in the calls; exit 0 when the last answer
// is DUNZIP_END.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dunzip.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dunzip_driver ARCHIVE DEST [PASS]\n");
    return 2;
  }
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder(self, n);
  folder = folder.substr(0, folder.find_last_of('\\') + 1);
  HMODULE lib = LoadLibraryA((folder + "DUNZIP32.DLL").c_str());
  DunzipFunction dunzip =
      lib ? reinterpret_cast<DunzipFunction>(reinterpret_cast<void (*)()>(GetProcAddress(lib, "dunzip")))
          : nullptr;
  if (!dunzip) {
    std::fprintf(stderr, "dunzip_driver: no DUNZIP32.DLL entry point\n");
    return 2;
  }
  UnzipCommand c;
  std::memset(&c, 0, sizeof c);
  c.structSize = sizeof c;
  c.function = 8;
  c.zipFile = argv[1];
  c.destination = argv[2];
  c.replaceExisting = 1;
  c.createDestination = 1;
  c.restoreTimes = 1;
  c.restoreReadOnly = 1;
  c.makeFolders = 1;
  c.keepArchiveOpen = 1;
  if (argc > 3 && argv[3][0]) {
    c.passPhraseFlag = 1;
    c.passPhrase = argv[3];
  }
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  int32_t code;
  long items = 0;
  do {
    code = dunzip(&c);
    ++c.itemIndex;
    if (code == DUNZIP_OK) ++items;
  } while (code == DUNZIP_OK);
  QueryPerformanceCounter(&t1);
  std::fprintf(stderr, "dunzip_items=%ld end_code=%d dunzip_seconds=%.3f\n", items, static_cast<int>(code),
               double(t1.QuadPart - t0.QuadPart) / double(f.QuadPart));
  FreeLibrary(lib);
  return code == DUNZIP_END ? 0 : 1;
}
