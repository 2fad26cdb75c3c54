// Entry point of qel_inst.exe: restricts the library search, binds the zip
// libraries, runs the installation once and ends with its exit code. The
// bindings are released in reverse order when they go out of scope.
#include "app/install_run.h"
#include "archive/zip_binding.h"

int main() {
  RestrictLibrarySearch();
  ZipLibraryBinding zipBinding(DzipLibrary());
  ZipLibraryBinding unzipBinding(DunzipLibrary());
  return InstallRun();
}
