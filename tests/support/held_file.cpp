#include "tests/support/held_file.h"

#include "tests/support/test_env.h"

ScopedHandle HoldFile(const std::string& path, DWORD access, DWORD sharing) {
  return ScopedHandle(
      CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, 0, nullptr));
}

ScopedHandle HoldNewFile(const std::string& path) {
  // HoldFile opens existing files only, so folder and file are made first.
  MakeFolders(path.substr(0, path.rfind('\\')));
  WriteFileBytes(path, "held by another program");
  return HoldFile(path, GENERIC_READ | GENERIC_WRITE);
}
