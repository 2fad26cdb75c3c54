#include "register/com_registration.h"

#include <windows.h>
#include <oleauto.h>

#include "trace/console_report.h"
#include "trace/program_runs.h"

namespace {

// COM for the length of one type-library call.
class ScopedCom {
 public:
  ScopedCom() : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ScopedCom() {
    // Each successful CoInitialize needs its own CoUninitialize, also when COM was already up on
    // this thread; a failed one must not be balanced.
    if (initialized_) CoUninitialize();
  }
  ScopedCom(const ScopedCom&) = delete;
  ScopedCom& operator=(const ScopedCom&) = delete;

 private:
  bool initialized_;
};

// Owns one loaded type library (released before COM is uninitialised).
class ScopedTypeLib {
 public:
  ScopedTypeLib() = default;
  ~ScopedTypeLib() {
    if (lib_ != nullptr) lib_->Release();
  }
  ScopedTypeLib(const ScopedTypeLib&) = delete;
  ScopedTypeLib& operator=(const ScopedTypeLib&) = delete;
  // Meant for one load per object: a second one would overwrite the pointer without releasing the
  // first library.
  ITypeLib** receive() { return &lib_; }
  ITypeLib* get() const { return lib_; }

 private:
  ITypeLib* lib_ = nullptr;
};

}  // namespace

bool RegistrationDone(const ProcessResult& result) {
  return result.started && result.ended && result.exitCode == 0;
}

std::string Regsvr32Arguments(const std::string& path, ServerAction action) {
  const char* options = action == ServerAction::kRegister ? "-s " : "-u -s ";
  return options + QuoteCommandArg(path);
}

ProcessResult RunRegsvr32(const std::string& path, ServerAction action,
                          std::string* commandLine) {
  return RunBoundedSystemProgram("regsvr32.exe", Regsvr32Arguments(path, action),
                                 kRegistrationBoundMs, commandLine);
}

bool RegisterServer(const std::string& path) {
  return RegistrationDone(RunRegsvr32(path, ServerAction::kRegister));
}

bool UnregisterServer(const std::string& path) {
  return RegistrationDone(RunRegsvr32(path, ServerAction::kUnregister));
}

bool RunServerSwitch(const std::string& path, const std::string& switchText,
                     unsigned long boundMs) {
  return RegistrationDone(RunBoundedProgram(path, ServerSwitchCommandLine(path, switchText),
                                            boundMs));
}

std::string ServerSwitchCommandLine(const std::string& path, const std::string& switchText) {
  return QuoteCommandArg(path) + " " + switchText;
}

bool WidePathForTypeLibrary(const std::string& path, std::wstring* wide) {
  if (path.empty()) return false;
  wchar_t buffer[MAX_PATH] = {};
  // One place stays free for the terminator.
  int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), buffer,
                                   MAX_PATH - 1);
  // The conversion also returns 0 when the text does not fit, so a path of more than 259 UTF-16
  // units is refused, not cut short.
  if (length <= 0) return false;
  wide->assign(buffer, static_cast<size_t>(length));
  return true;
}

bool RegisterTypeLibrary(const std::string& path) {
  std::wstring wide;
  bool registered = false;
  if (WidePathForTypeLibrary(path, &wide)) {
    ScopedCom com;
    // Declared after com, so it is destroyed first and the library is released while COM is still
    // up.
    ScopedTypeLib lib;
    registered = SUCCEEDED(LoadTypeLibEx(wide.c_str(), REGKIND_REGISTER, lib.receive()));
  }
  ConsoleLine((registered ? "Register file: " : "ERROR: Cannot register file - ") + path);
  return registered;
}

bool TypeLibraryRegisteredAt(const std::string& path) {
  std::wstring wide;
  if (!WidePathForTypeLibrary(path, &wide)) return false;
  ScopedCom com;
  ScopedTypeLib lib;
  TLIBATTR* attributes = nullptr;
  if (FAILED(LoadTypeLibEx(wide.c_str(), REGKIND_NONE, lib.receive())) ||
      FAILED(lib.get()->GetLibAttr(&attributes))) {
    return false;
  }
  BSTR registered = nullptr;
  const bool found = SUCCEEDED(QueryPathOfRegTypeLib(attributes->guid, attributes->wMajorVerNum,
                                                     attributes->wMinorVerNum, attributes->lcid,
                                                     &registered));
  lib.get()->ReleaseTLibAttr(attributes);
  if (!found) return false;
  std::wstring at(registered, SysStringLen(registered));
  SysFreeString(registered);
  // The system may keep the path in its extended-length form.
  if (at.compare(0, 4, L"\\\\?\\") == 0) at.erase(0, 4);
  while (!at.empty() && at.back() == L'\0') at.pop_back();
  return CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, at.c_str(), -1, wide.c_str(), -1) ==
         CSTR_EQUAL;
}

// Loading and removal are tracked apart: a library that loads but whose registration cannot be
// removed gives false without a console line.
bool UnregisterTypeLibrary(const std::string& path) {
  std::wstring wide;
  bool loaded = false;
  bool removed = false;
  if (WidePathForTypeLibrary(path, &wide)) {
    ScopedCom com;
    ScopedTypeLib lib;
    loaded = SUCCEEDED(LoadTypeLibEx(wide.c_str(), REGKIND_NONE, lib.receive()));
    TLIBATTR* attributes = nullptr;
    if (loaded && SUCCEEDED(lib.get()->GetLibAttr(&attributes))) {
      // The registration is identified by the library's own GUID, version, locale and system kind,
      // which is why the file has to be loaded before it can be unregistered.
      removed = SUCCEEDED(UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum,
                                            attributes->wMinorVerNum, attributes->lcid,
                                            attributes->syskind));
      // The attributes belong to the library, so they are handed back while lib still holds it.
      lib.get()->ReleaseTLibAttr(attributes);
    }
  }
  if (!loaded) ConsoleLine("ERROR: Cannot Unregister file - " + path);
  return removed;
}
