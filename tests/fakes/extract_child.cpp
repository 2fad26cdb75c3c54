// extract_child: extracts an archive through DUNZIP32.DLL member by member, with
// the record the installer makes, for tests that end the process from outside
// while it works.
//   extract_child ARCHIVE DEST PASS MODE PROGRESS
// Loads DUNZIP32.DLL from its own folder, bound as the installer binds it.
// Before every call it stores the item index in the named shared memory PROGRESS
// (one LONG, made by the test), so the test can choose the moment to end it.
// Exit 0 when the last answer is DUNZIP_END, 1 on another answer, 2 when it
// cannot start.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/unzip.h"
#include "archive/zip_binding.h"
#include "dunzip.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: extract_child ARCHIVE DEST PASS MODE PROGRESS\n");
    return 2;
  }
  ZipLibraryBinding binding(DunzipLibrary());
  const DunzipFunction dunzip = DunzipEntryPoint();
  HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, argv[5]);
  volatile LONG* progress =
      mapping ? static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)))
              : nullptr;
  if (!dunzip || !progress) {
    std::fprintf(stderr, "extract_child: no DUNZIP32.DLL entry point or no progress memory\n");
    return 2;
  }
  UnzipCommand command = MakeUnzipCommand(argv[1], argv[2], std::atoi(argv[4]), argv[3]);
  int32_t code;
  do {
    InterlockedExchange(progress, command.itemIndex);
    code = dunzip(&command);
    ++command.itemIndex;
  } while (code == DUNZIP_OK);
  return code == DUNZIP_END ? 0 : 1;
}
