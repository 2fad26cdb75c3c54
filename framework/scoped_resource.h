// The RAII owner that every handle type of the installer is held by, and its
// one portable use: C stream files (ScopedFile), closed once when they go out of
// scope, or by CloseFile where the close's answer counts. Portable (no Windows headers), for the modules the native build and
// the stand-alone settings tool compile too.
#pragma once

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
    const T old = value_;
    value_ = value;
    if (Traits::Valid(old)) Traits::Close(old);
  }

 private:
  T value_ = Traits::Invalid();
};

struct FileTraits {
  static FILE* Invalid() { return nullptr; }
  static bool Valid(FILE* f) { return f != nullptr; }
  static void Close(FILE* f) { fclose(f); }
};

using ScopedFile = ScopedResource<FILE*, FileTraits>;

// Closes the file now and tells whether the close succeeded: for a file that
// was written, whose last bytes reach the disk only then. The file is empty
// afterwards either way; false for an empty one.
inline bool CloseFile(ScopedFile& file) {
  return file && std::fclose(file.release()) == 0;
}
