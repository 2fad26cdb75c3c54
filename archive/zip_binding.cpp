#include "archive/zip_binding.h"

#include "archive/package_contract.h"
#include "framework/known_folders.h"
#include "framework/message_box.h"
#include "framework/paths.h"

namespace {

// SetDefaultDllDirectories, which older systems lack.
using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// The names are the package contract's, which the package check reads the
// libraries' export directories by.
constexpr const PackageProgram& kZip = GetPackageProgram(PackageProgramId::kZipLibrary);
constexpr const PackageProgram& kUnzip = GetPackageProgram(PackageProgramId::kUnzipLibrary);
ZipEntryPoint g_dzipEntries[] = {{kZip.entryPoint, nullptr}, {nullptr, nullptr}};
ZipEntryPoint g_dunzipEntries[] = {{kUnzip.entryPoint, nullptr}, {nullptr, nullptr}};
ZipLibrary g_dzip = {kZip.fileName, g_dzipEntries, 0, nullptr};
ZipLibrary g_dunzip = {kUnzip.fileName, g_dunzipEntries, 0, nullptr};

}  // namespace

ZipLibrary& DzipLibrary() { return g_dzip; }
ZipLibrary& DunzipLibrary() { return g_dunzip; }

void RestrictLibrarySearch() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  // Looked up at run time, since a static import would keep the program from starting where the
  // export is missing.
  auto setDefault = kernel == nullptr
                        ? nullptr
                        : reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(
                              GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault != nullptr) setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Where that call is not there, this still takes the current folder out.
  SetDllDirectoryA("");
}

std::string ZipLibraryPath(const std::string& fileName) {
  if (fileName.find_first_of("\\/") != std::string::npos) return fileName;
  const std::string folder = ProgramFolder();
  // Empty rather than the bare name, which LoadLibraryA would look for along the search path.
  return folder.empty() ? std::string() : JoinPath(folder, fileName);
}

ZipLibraryBinding::ZipLibraryBinding(ZipLibrary& library) : library_(library) {
  // The count rises even when loading then fails, which keeps the destructor's decrement balanced;
  // a nested binding (1 to 2) does not retry the load.
  if (library_.referenceCount++ != 0) return;
  const std::string path = ZipLibraryPath(library_.fileName);
  if (path.empty()) return;
  library_.module = LoadLibraryA(path.c_str());
  if (library_.module == nullptr) return;
  for (ZipEntryPoint* entry = library_.entryPoints; entry->name && *entry->name; ++entry) {
    entry->address = GetProcAddress(library_.module, entry->name);
    if (entry->address == nullptr) {
      ShowMessageBox(std::string("Fail to get (") + entry->name + ") function address from (" +
                         library_.fileName + ") dynamic link library.",
                     MB_ICONHAND);
    }
  }
}

ZipLibraryBinding::~ZipLibraryBinding() {
  // Addresses are cleared before the library is freed, so none is left pointing into unloaded
  // code.
  if (--library_.referenceCount == 0 && library_.module != nullptr) {
    for (ZipEntryPoint* entry = library_.entryPoints; entry->name; ++entry) {
      entry->address = nullptr;
    }
    FreeLibrary(library_.module);
    library_.module = nullptr;
  }
}

DunzipFunction DunzipEntryPoint() {
  return reinterpret_cast<DunzipFunction>(
      reinterpret_cast<void (*)()>(g_dunzipEntries[0].address));
}
