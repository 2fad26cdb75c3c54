#include "tests/support/deploy_support.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

namespace deploy_fixture {

const char kPrcImpExpClsid[] = "{6EDB3D4D-247E-41DA-8C3A-646C8F96C561}";
const char kSoapHandlerClsid[] = "{2F0D5F82-5DC9-4C72-984A-11E5D2EE0F51}";
const char kSoapHandlerProgId[] = "KVRSoapHeaderHandler.KVRIHeaderHandler";
const char kTqconfigClsid[] = "{1DA56BDB-1FD0-4737-BFF3-5EE4C1BF9DE1}";
const char kPackagesKey[] = "Software\\QelDeployFixture\\Packages";
const char kWebClientKey[] = "Software\\QelDeployFixture\\ZQWebServiceClient";
const char kActsafeCategoryKey[] =
    "CLSID\\{1DA56BDB-1FD0-4737-BFF3-5EE4C1BF9DE1}\\Implemented Categories\\"
    "{7DD95801-9882-11CF-9FA9-00AA006C42C4}";

namespace {
// Product codes of msxml.wxs, soapsdk.wxs and msxml_restart.wxs.
const char* const kProductCodes[] = {"{DF0CDED8-0368-4E7D-B210-B9B3DCAC4B0E}",
                                     "{2E201B0A-F089-44EE-B8F7-8B44F55A2824}",
                                     "{5B0F3A62-91C4-4D7E-A1B6-3C2E9D4F7A18}"};
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
}  // namespace

std::string Path(const std::string& name) { return FixtureDir() + "\\deploy\\" + name; }

void ResetMachineState() {
  for (const char* code : kProductCodes) {
    // Uninstalls just the products that are registered, which spares a msiexec run for absent
    // ones; /qn keeps it without a user interface.
    if (RegKeyExists(HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + code)) {
      RunTestCommand(std::string("msiexec /x ") + code + " /qn");
    }
  }
  // This one tree holds both kPackagesKey and kWebClientKey.
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\QelDeployFixture");
  for (const char* clsid : {kPrcImpExpClsid, kSoapHandlerClsid, kTqconfigClsid}) {
    RegDeleteKeyTree(HKEY_CLASSES_ROOT, std::string("CLSID\\") + clsid);
  }
  for (const char* key : {kSoapHandlerProgId, ".npl", "QelNplFile", ".apl", "QelAplFile"}) {
    RegDeleteKeyTree(HKEY_CLASSES_ROOT, key);
  }
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  RemovePath(std::string(windows) + "\\System32\\ZQWebServiceClient.dll");
}

}  // namespace deploy_fixture

bool RegKeyExists(HKEY root, const std::string& keyPath) {
  ScopedRegKey key;
  // False means that the key couldn't be opened for reading, which includes denied access.
  return RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.receive()) == ERROR_SUCCESS;
}

std::string RegDefaultValue(HKEY root, const std::string& keyPath) {
  // The marker tells a missing key from one whose default value is empty.
  if (!RegKeyExists(root, keyPath)) return "<no key>";
  return RegGetString(root, keyPath, "");
}

StdoutCapture::StdoutCapture() {
  char folder[MAX_PATH] = {};
  char file[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  GetTempFileNameA(folder, "out", 0, file);
  path_ = file;
  // Sends text buffered so far to the old output, so it doesn't land in the capture file.
  fflush(stdout);
  saved_ = _dup(1);
  // GetTempFileNameA has already created the file, so no create flag is needed.
  int fd = _open(path_.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
  _dup2(fd, 1);
  _close(fd);
}

StdoutCapture::~StdoutCapture() { Stop(); }

std::string StdoutCapture::Stop() {
  if (saved_ >= 0) {
    // Flushes while descriptor 1 still leads to the file, or the tail of the text would be lost to
    // the capture. With saved_ at -1, later calls return the stored text.
    fflush(stdout);
    _dup2(saved_, 1);
    _close(saved_);
    saved_ = -1;
    text_ = ReadFileBytes(path_);
    DeleteFileA(path_.c_str());
  }
  return text_;
}

bool WriteFileWithTime(const std::string& path, size_t size, unsigned unixSeconds) {
  if (!WriteFileBytes(path, std::string(size, 'x'))) return false;
  ScopedHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  if (!file) return false;
  // FILETIME counts 100-nanosecond steps from 1601, hence ten million per second plus the distance
  // to 1970. The ULL suffix makes the product 64 bits wide; one second gives 116444736010000000.
  unsigned long long ticks = unixSeconds * 10000000ULL + 116444736000000000ULL;
  FILETIME time = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // Set after the content is written, since writing updates this time. The null arguments leave
  // creation and access times alone.
  return SetFileTime(file.get(), nullptr, nullptr, &time) != 0;
}
