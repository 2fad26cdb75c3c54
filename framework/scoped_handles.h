// RAII owners for the system handles the installer opens: registry keys, kernel
// handles, directory searches and loaded modules; C stream files have theirs in
// the portable scoped_resource.h, included here.
#pragma once

#include <windows.h>

#include "framework/scoped_resource.h"

struct RegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static bool Valid(HKEY k) { return k != nullptr; }
  static void Close(HKEY k) { RegCloseKey(k); }
};
struct HandleTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct FindTraits {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(HANDLE h) { FindClose(h); }
};
struct ModuleTraits {
  static HMODULE Invalid() { return nullptr; }
  static bool Valid(HMODULE m) { return m != nullptr; }
  static void Close(HMODULE m) { FreeLibrary(m); }
};
using ScopedRegKey = ScopedResource<HKEY, RegKeyTraits>;
using ScopedHandle = ScopedResource<HANDLE, HandleTraits>;
using ScopedFind = ScopedResource<HANDLE, FindTraits>;
using ScopedModule = ScopedResource<HMODULE, ModuleTraits>;
