// A zip library of the right name in the wrong place: copied as DUNZIP32.DLL and
// DZIP32.DLL into folders the installer must not load libraries from. When
// loaded it leaves <its own path>.loaded holding the loading process's command
// line; its "dunzip" extracts nothing and answers 25 (the normal end), so a run
// that loaded it would report every archive as unzipped.
#include <windows.h>

#include <cstring>

#include "ziplib/dunzip.h"

namespace {

void LeaveMarker(HINSTANCE self) {
  char path[MAX_PATH + 16] = {};
  DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  strcat(path, ".loaded");
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const char* line = GetCommandLineA();
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
  WriteFile(file, "\r\n", 2, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) LeaveMarker(self);
  return TRUE;
}

extern "C" __declspec(dllexport) int32_t dunzip(UnzipCommand*) { return DUNZIP_END; }

extern "C" __declspec(dllexport) int32_t dzip(void*) { return 0; }
