#include "archive/zip_binding.h"

#include <string>

#include "framework/message_box.h"

namespace {

ZipEntryPoint g_dzipEntries[] = {{"dzip", nullptr}, {nullptr, nullptr}};
ZipEntryPoint g_dunzipEntries[] = {{"dunzip", nullptr}, {nullptr, nullptr}};
ZipLibrary g_dzip = {"DZIP32.DLL", g_dzipEntries, 0, nullptr};
ZipLibrary g_dunzip = {"DUNZIP32.DLL", g_dunzipEntries, 0, nullptr};

}  // namespace

ZipLibrary& DzipLibrary() { return g_dzip; }
ZipLibrary& DunzipLibrary() { return g_dunzip; }

ZipLibraryBinding::ZipLibraryBinding(ZipLibrary& library) : library_(library) {
  if (library_.referenceCount++ != 0) return;
  library_.module = LoadLibraryA(library_.fileName);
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
