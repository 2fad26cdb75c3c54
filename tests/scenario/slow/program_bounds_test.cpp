// Real runs of the test build of the installer, qel_inst_short_bounds.exe (the
// same program with a bound of 5 s on every external program), against programs
// that never end: regedit and regsvr32 replaced by a program that starts a copy
// of itself and sleeps, Wine's own regsvr32 on a COM server whose registration
// never returns, and a Trilogy program that never returns from its own
// registration switch. Each run ends; the program and every process it started
// are gone; the trace names the program with its bound; the run ends with exit
// code 2 and keeps its package.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/scoped_handles.h"
#include "tests/support/hanging_program.h"
#include "tests/support/registration_support.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;
namespace rf = registration_fixture;

namespace {

std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  GetSystemDirectoryA(folder, MAX_PATH);
  return folder;
}

// <system folder>\<name> is the hanging program for the object's lifetime, and
// Wine runs it in place of its own program of that name (a native override in
// Wine's settings, which every process reads as it starts). Wine's file and
// settings are put back at the end, also when an earlier test that failed
// half-way left them changed.
class ScopedHangingSystemProgram {
 public:
  explicit ScopedHangingSystemProgram(const std::string& name)
      : name_(name), path_(SystemFolder() + "\\" + name), saved_(path_ + ".qel-saved") {
    Restore();
    if (FileExists(path_)) MoveFileA(path_.c_str(), saved_.c_str());
    CopyFileA(HangingProgram(name).c_str(), path_.c_str(), FALSE);
    RegSetString(HKEY_CURRENT_USER, kOverrides, name_, "native");
  }
  ~ScopedHangingSystemProgram() {
    DeleteFileA(path_.c_str());
    Restore();
  }
  ScopedHangingSystemProgram(const ScopedHangingSystemProgram&) = delete;
  ScopedHangingSystemProgram& operator=(const ScopedHangingSystemProgram&) = delete;

 private:
  static constexpr const char* kOverrides = "Software\\Wine\\DllOverrides";
  void Restore() {
    if (FileExists(saved_)) MoveFileExA(saved_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOverrides, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueA(key, name_.c_str());
      RegCloseKey(key);
    }
  }
  std::string name_;
  std::string path_;
  std::string saved_;
};

// The processes running from a program file of this name (any folder).
size_t ProcessesNamed(const std::string& name) {
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  size_t count = 0;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot.get(), &entry); more;
       more = Process32Next(snapshot.get(), &entry)) {
    if (lstrcmpiA(entry.szExeFile, name.c_str()) == 0) ++count;
  }
  return count;
}

struct HangCase {
  const char* what;
  const char* program;  // the file name of the process that hangs
  bool standIn;         // the hanging program (which starts a copy of itself)
  // Lays out the installation and package of the case; gives back the command
  // line of the program that hangs.
  std::string (*layOut)();
  unsigned failures;
};

std::string HomeBin(const std::string& name) { return sc::HomeDir() + "\\bin\\" + name; }

std::string LayOutRegistryMerge() {
  sc::InstallOptions options;
  options.withTqconfig = false;
  sc::LayOutMainInstallation(options);
  WriteFileBytes(sc::HomePath("bin\\actsafe.reg"), "REGEDIT4\r\n");
  return "\"" + SystemFolder() + "\\regedit.exe\" -s \"" + HomeBin("actsafe.reg") + "\"";
}

std::string LayOutServerRegistration() {
  sc::LayOutMainInstallation();
  // Not the empty placeholder, which is never given to regsvr32.
  WriteFileBytes(sc::HomePath("bin\\Tqconfig.dll"), "a configuration library");
  return "\"" + SystemFolder() + "\\regsvr32.exe\" -s \"" + HomeBin("tqconfig.dll") + "\"";
}

std::string LayOutServerThatNeverReturns() {
  sc::LayOutMainInstallation();
  CopyFileA(rf::Path("hanging.dll").c_str(), sc::HomePath("bin\\Tqconfig.dll").c_str(), FALSE);
  return "\"" + SystemFolder() + "\\regsvr32.exe\" -s \"" + HomeBin("tqconfig.dll") + "\"";
}

std::string LayOutOwnRegistrationSwitch() {
  sc::InstallOptions options;
  options.withTqconfig = false;
  sc::LayOutMainInstallation(options);
  return "\"C:\\Trilogy\\engsvr\\engsrv.exe\" /regserver";
}

const HangCase kCases[] = {
    {"regedit merging actsafe.reg", "regedit.exe", true, LayOutRegistryMerge, 1},
    // A registration ended at its bound is one failure, and the registration
    // that therefore failed ("Failed to register ...") another.
    {"regsvr32 registering tqconfig.dll", "regsvr32.exe", true, LayOutServerRegistration, 2},
    {"Wine's regsvr32 on a server that never returns", "regsvr32.exe", false,
     LayOutServerThatNeverReturns, 2},
    {"engsrv.exe /regserver", "engsrv.exe", true, LayOutOwnRegistrationSwitch, 2},
};

class ProgramBoundScenario : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    sc::Reset();
    rf::ResetRegistrations();
  }
};

TEST_F(ProgramBoundScenario, ProgramThatNeverEndsIsEndedAtItsBoundWithWhatItStarted) {
  for (const HangCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Clean();
    HangLog hangs("C:\\program bounds.log");
    RegistrationLog registrations("C:\\program bounds registrations.log");
    const std::string hanging = c.layOut();
    sc::LayOutPackage();
    CopyFileA((BinDir() + "\\qel_inst_short_bounds.exe").c_str(),
              sc::PackagePath("qel_inst.exe").c_str(), FALSE);
    if (std::string(c.program) == "engsrv.exe") {
      sc::AddPackageFile("hanging\\engsvr.zip", "engsvr.zip");
    }
    sc::RunResult run;
    {
      std::unique_ptr<ScopedHangingSystemProgram> replaced;
      if (c.standIn && std::string(c.program) != "engsrv.exe") {
        replaced.reset(new ScopedHangingSystemProgram(c.program));
      }
      run = sc::Run();
    }
    EXPECT_EQ(run.exitCode, 2u) << run.out;
    EXPECT_TRUE(sc::TraceHas(hanging + " did not finish within 5 s and was ended"))
        << sc::TraceBytes();
    EXPECT_TRUE(sc::TraceHas("Upgrade completed with " + std::to_string(c.failures) +
                             " failure(s); the package is kept."))
        << sc::TraceBytes();
    EXPECT_TRUE(sc::TraceHas("End Trace"));
    if (c.standIn) {
      EXPECT_EQ(hangs.ProcessIds().size(), 2u) << "the program and the copy it started ran";
    } else {
      EXPECT_EQ(registrations.Lines().size(), 1u) << "DllRegisterServer was called";
    }
    EXPECT_EQ(hangs.Running(), std::vector<DWORD>{});
    EXPECT_EQ(ProcessesNamed(c.program), 0u);
    if (std::string(c.program) == "engsrv.exe") {
      EXPECT_NE(run.out.find("Failed to Register file: C:\\Trilogy\\engsvr\\engsrv.exe"),
                std::string::npos) << run.out;
    }
  }
}

}  // namespace
