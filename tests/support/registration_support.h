// Helpers of the registration tests: where the registration fixtures are, the
// registry keys they leave (put back by ResetRegistrations), the shared log that
// the fixture servers and the registration stand-ins write, and the regasm
// stand-in installed at the .NET Framework's place for the length of a test.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_env.h"  // ScopedEnvironment

namespace registration_fixture {

extern const char kServerClsid[];   // server_old.dll, server_new.dll
extern const char kControlClsid[];  // control_old.dll, control_new.dll
extern const char kWizardClsid[];   // wizard_new.dll
extern const char kFailingClsid[];  // failing.dll
extern const char kTypeLibId[];     // sbengine.tlb, version 1.0

// build\fixtures\register\<name>; Standin: build\fixtures\register\standins\<name>.
std::string Path(const std::string& name);
std::string Standin(const std::string& name);

// Removes the CLSID keys of the fixture servers and the type library's key.
void ResetRegistrations();

// The InprocServer32 path registered for a CLSID; "<no key>" when none.
std::string ServerPath(const char* clsid);
// The versions registered for the type library (subkeys of TypeLib\{id}).
std::vector<std::string> TypeLibVersions();
// The path registered for version 1.0 (its 0\win32 value, without the "\\?\"
// that Wine puts before it); "<no key>" when none.
std::string TypeLibPath();

// Registers a fixture file the way it stood before an upgrade: a server through
// regsvr32 (false unless it ended with exit code 0), a type library in process.
bool RegisterServerFixture(const std::string& path);
bool RegisterTypeLibFixture(const std::string& path);

}  // namespace registration_fixture

// The registration log of one test: QEL_REGISTRATION_LOG points at a fresh file
// for the object's lifetime (inherited by every program the test starts).
class RegistrationLog {
 public:
  explicit RegistrationLog(const std::string& path);
  ~RegistrationLog();
  RegistrationLog(const RegistrationLog&) = delete;
  RegistrationLog& operator=(const RegistrationLog&) = delete;

  std::vector<std::string> Lines() const;
  void Clear();
  // Waits (at most a minute) until the log holds `line`; false when it never did.
  bool WaitFor(const std::string& line) const;

 private:
  std::string path_;
  ScopedEnvironment setting_;
};

// The regasm stand-in (or the program `source`) at
// <Windows>\Microsoft.NET\Framework\v2.0.50727\regasm.exe for the object's
// lifetime; only the file and the folders it created are removed again.
class ScopedAssemblyTool {
 public:
  ScopedAssemblyTool();
  explicit ScopedAssemblyTool(const std::string& source);
  ~ScopedAssemblyTool();
  ScopedAssemblyTool(const ScopedAssemblyTool&) = delete;
  ScopedAssemblyTool& operator=(const ScopedAssemblyTool&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ownFile_ = false;
  std::vector<std::string> created_;  // folders made, innermost last
};
