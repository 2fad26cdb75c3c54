// Helpers of the deployment tests: the machine-wide traces the deployment
// fixtures leave (installed packages, COM registrations, merged keys, the
// System32 copy) put back, the console output of in-process calls captured, and
// a fixed-time file for stamps.
#pragma once

#include <windows.h>

#include <string>

namespace deploy_fixture {

extern const char kPrcImpExpClsid[];  // kvrprcimpexp.dll
extern const char kSoapHandlerClsid[];
extern const char kSoapHandlerProgId[];
extern const char kTqconfigClsid[];
// The key the MSI packages write their marker values under (HKLM).
extern const char kPackagesKey[];
// The key ZQWebServiceClient.reg writes (HKLM).
extern const char kWebClientKey[];
// actsafe.reg: "safe for scripting" below tqconfig's CLSID (HKCR).
extern const char kActsafeCategoryKey[];

// build\fixtures\deploy\<name>.
std::string Path(const std::string& name);

// Uninstalls the fixture packages when installed and removes every key and file
// the deployment fixtures leave outside the places scenario::Reset clears.
void ResetMachineState();

}  // namespace deploy_fixture

bool RegKeyExists(HKEY root, const std::string& keyPath);
// The default value of a key, "<no key>" when missing.
std::string RegDefaultValue(HKEY root, const std::string& keyPath);

// Collects what this process writes to standard output between construction and
// Stop(), through a temporary file put under descriptor 1.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  // Restores standard output and returns what was written (as bytes, CR LF kept).
  std::string Stop();

 private:
  int saved_ = -1;
  std::string path_;
  std::string text_;
};

// Writes `size` bytes to path and sets its last-write time to `unixSeconds`.
bool WriteFileWithTime(const std::string& path, size_t size, unsigned unixSeconds);
