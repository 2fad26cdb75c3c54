// RAII owners for the system handles the installer opens: registry keys, kernel
// handles, directory searches, loaded modules and C stream files.
#pragma once

#include <windows.h>
#include <cstdio>

template <typename T, typename Traits>
class ScopedResource {
 public:
  ScopedResource() = default;
  explicit ScopedResource(T value) : value_(value) {}
  ~ScopedResource() { reset(); }
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ScopedResource(ScopedResource&& other) noexcept : value_(other.release()) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  T get() const { return value_; }
  bool valid() const { return Traits::Valid(value_); }
  explicit operator bool() const { return valid(); }
  T* receive() { reset(); return &value_; }
  T release() { T v = value_; value_ = Traits::Invalid(); return v; }
  void reset(T value = Traits::Invalid()) {
    if (Traits::Valid(value_)) Traits::Close(value_);
    value_ = value;
  }

 private:
  T value_ = Traits::Invalid();
};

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
struct FileTraits {
  static FILE* Invalid() { return nullptr; }
  static bool Valid(FILE* f) { return f != nullptr; }
  static void Close(FILE* f) { fclose(f); }
};

using ScopedRegKey = ScopedResource<HKEY, RegKeyTraits>;
using ScopedHandle = ScopedResource<HANDLE, HandleTraits>;
using ScopedFind = ScopedResource<HANDLE, FindTraits>;
using ScopedModule = ScopedResource<HMODULE, ModuleTraits>;
using ScopedFile = ScopedResource<FILE*, FileTraits>;
