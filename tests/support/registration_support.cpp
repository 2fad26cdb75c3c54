#include "tests/support/registration_support.h"

#include <windows.h>
#include <oleauto.h>

#include <algorithm>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/deploy_support.h"
#include "tests/support/test_env.h"

namespace registration_fixture {

const char kServerClsid[] = "{3C9A1F52-6E0B-4D27-8A41-7F2C5B9E1D03}";
const char kControlClsid[] = "{8E4B2D71-0A9C-4F36-B5E2-1C7D3A6F9B20}";
const char kWizardClsid[] = "{5D17E9A3-2B4C-4E81-9F06-A3B8C2D1E4F7}";
const char kFailingClsid[] = "{A2F6C8E0-5B13-4D79-8C24-6E0F1A9B3D58}";
const char kTypeLibId[] = "{6B1E3C2A-94D7-4F0B-A1C5-3E7D2B9F8A61}";

std::string Path(const std::string& name) { return FixtureDir() + "\\register\\" + name; }
std::string Standin(const std::string& name) { return Path("standins\\" + name); }

void ResetRegistrations() {
  for (const char* clsid : {kServerClsid, kControlClsid, kWizardClsid, kFailingClsid}) {
    RegDeleteKeyTree(HKEY_CLASSES_ROOT, std::string("CLSID\\") + clsid);
  }
  RegDeleteKeyTree(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kTypeLibId);
}

std::string ServerPath(const char* clsid) {
  return RegDefaultValue(HKEY_CLASSES_ROOT, std::string("CLSID\\") + clsid + "\\InprocServer32");
}

std::vector<std::string> TypeLibVersions() {
  std::vector<std::string> versions;
  ScopedRegKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, (std::string("TypeLib\\") + kTypeLibId).c_str(), 0,
                    KEY_READ, key.receive()) != ERROR_SUCCESS) {
    return versions;
  }
  char name[256];
  DWORD size = sizeof(name);
  // The call replaces `size` with the length of the name it read, so it is set back to the full
  // buffer each round. After "1.0" it would be 3, too small for another "1.0" with its terminator,
  // and the list would end early.
  for (DWORD i = 0; RegEnumKeyExA(key.get(), i, name, &size, nullptr, nullptr, nullptr,
                                  nullptr) == ERROR_SUCCESS;
       ++i, size = sizeof(name)) {
    versions.push_back(name);
  }
  return versions;
}

std::string TypeLibPath() {
  std::string path =
      RegDefaultValue(HKEY_CLASSES_ROOT, std::string("TypeLib\\") + kTypeLibId + "\\1.0\\0\\win32");
  // Wine writes the path in its long form, behind "\\?\".
  const std::string longForm = "\\\\?\\";
  if (path.compare(0, longForm.size(), longForm) == 0) path.erase(0, longForm.size());
  return path;
}

bool RegisterServerFixture(const std::string& path) {
  std::string program;
  std::string line = SystemCommandLine("regsvr32.exe", "-s " + QuoteCommandArg(path), &program);
  ProcessResult result = RunProcess(program, line, ProcessWait::kEndAtBound, 60000);
  // The exit code counts only when the program ended within the 60 seconds.
  return result.ended && result.exitCode == 0;
}

bool RegisterTypeLibFixture(const std::string& path) {
  // Each byte becomes one wide character, so the path has to be plain ASCII.
  std::wstring wide(path.begin(), path.end());
  CoInitialize(nullptr);
  ITypeLib* lib = nullptr;
  bool registered = SUCCEEDED(LoadTypeLibEx(wide.c_str(), REGKIND_REGISTER, &lib));
  // The library must be released while COM is still initialised, hence before CoUninitialize.
  if (lib != nullptr) lib->Release();
  CoUninitialize();
  return registered;
}

}  // namespace registration_fixture

RegistrationLog::RegistrationLog(const std::string& path)
    : path_(path), setting_("QEL_REGISTRATION_LOG", path) {
  // Deleting the file here keeps lines of an earlier run out of this test's log.
  Clear();
}

RegistrationLog::~RegistrationLog() { DeleteFileA(path_.c_str()); }

std::vector<std::string> RegistrationLog::Lines() const { return SplitLines(ReadFileBytes(path_)); }

void RegistrationLog::Clear() { DeleteFileA(path_.c_str()); }

bool RegistrationLog::WaitFor(const std::string& line) const {
  // 600 rounds of 100 ms make up the minute. The file is read again each round, and only a whole
  // equal line counts.
  for (int i = 0; i < 600; ++i) {
    std::vector<std::string> lines = Lines();
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
    Sleep(100);
  }
  return false;
}

ScopedAssemblyTool::ScopedAssemblyTool()
    : ScopedAssemblyTool(registration_fixture::Standin("regasm.exe")) {}

ScopedAssemblyTool::ScopedAssemblyTool(const std::string& source) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  std::string folder = windows;
  for (const char* part : {"Microsoft.NET", "Framework", "v2.0.50727"}) {
    folder += std::string("\\") + part;
    if (!FolderExists(folder) && CreateDirectoryA(folder.c_str(), nullptr)) {
      created_.push_back(folder);
    }
  }
  path_ = folder + "\\regasm.exe";
  // A tool that was there already is neither replaced nor removed.
  ownFile_ = CopyFileA(source.c_str(), path_.c_str(), TRUE) != 0;
}

ScopedAssemblyTool::~ScopedAssemblyTool() {
  // A stand-in that has just ended may hold its image a moment longer.
  for (int i = 0; ownFile_ && i < 100 && !DeleteFileA(path_.c_str()); ++i) Sleep(100);
  // Innermost folders go first, because RemoveDirectory removes only empty ones. A folder that has
  // gained other content therefore stays.
  for (auto folder = created_.rbegin(); folder != created_.rend(); ++folder) {
    RemoveDirectoryA(folder->c_str());
  }
}
