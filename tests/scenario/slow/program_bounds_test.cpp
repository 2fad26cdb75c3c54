// Real runs of the test build of the installer, qel_inst_short_bounds.exe (the
// same program with a short bound of its own on each kind of external program),
// against programs that never end, one row per kind: msiexec, regedit and
// regsvr32 replaced by a program that starts a copy of itself and sleeps, the
// VC runtime installer, the price-list loader and regasm replaced by the same
// program, Wine's own regsvr32 on a COM server whose registration never returns,
// and a Trilogy program that never returns from its own registration switch.
// Each run ends; the program and every process it started are gone; the trace
// names the program with the bound of its kind; the run ends with exit code 2
// and keeps its package.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/scoped_handles.h"
#include "tests/support/hanging_program.h"
#include "tests/support/registration_support.h"
#include "tests/support/run_output.h"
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

// The bounds of the test build (tests/fakes/short_program_bounds.cpp), in seconds.
constexpr unsigned kMsiInstallSeconds = 2;
constexpr unsigned kVcRuntimeInstallSeconds = 3;
constexpr unsigned kLoaderSeconds = 4;
constexpr unsigned kRegistryMergeSeconds = 5;
constexpr unsigned kRegistrationSeconds = 6;
constexpr unsigned kAssemblySeconds = 7;

// Where the program that never ends comes from.
enum class Hang {
  kSystemProgram,  // the hanging program in place of the system program
  kAssemblyTool,   // the hanging program in place of regasm
  kLaidOut,        // the hanging program, put into the installation or package by layOut
  kServer,         // Wine's own program, on a COM server that never returns
};

struct HangCase {
  const char* what;
  const char* program;  // the file name of the process that hangs
  Hang hang;
  // Lays out the installation of the case and adds to the package laid out.
  void (*layOut)();
  // After the run: the command lines that the trace names as ended.
  std::vector<std::string> (*ended)();
  unsigned seconds;  // the bound of the program's kind
  unsigned failures;
  const char* failedLine;  // a console line the ending causes, or nullptr
};

std::string HomeBin(const std::string& name) { return sc::HomeDir() + "\\bin\\" + name; }
std::string SystemProgram(const std::string& name) {
  return "\"" + SystemFolder() + "\\" + name + "\"";
}
std::string AssemblyTool() {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  return "\"" + std::string(windows) + "\\Microsoft.NET\\Framework\\v2.0.50727\\regasm.exe\"";
}

// The installation without a configuration library to register (the pre-flight
// check leaves an empty one, which is never given to regsvr32).
void LayOutPlainInstallation() {
  sc::InstallOptions options;
  options.withTqconfig = false;
  sc::LayOutMainInstallation(options);
}

void LayOutMsiInstall() {
  LayOutPlainInstallation();
  sc::AddPackageFile("hanging\\install_msiexec.zip", "install.zip");
}
std::vector<std::string> MsiInstallEnded() {
  return {SystemProgram("msiexec.exe") + " /qb! /i \"" + sc::WorkDirOf("install.zip") +
          "\\msxml.msi\""};
}

void LayOutVcRuntimeInstall() {
  LayOutPlainInstallation();
  sc::AddPackageFile("hanging\\install_vcredist.zip", "install.zip");
}
std::vector<std::string> VcRuntimeInstallEnded() {
  return {"\"" + sc::WorkDirOf("install.zip") + "\\vcredist_x86.exe\" /passive /norestart"};
}

void LayOutPriceListLoad() {
  LayOutPlainInstallation();
  CopyFileA(HangingProgram("qeldownload.exe").c_str(), sc::HomePath("bin\\qeldownload.exe").c_str(),
            FALSE);
  sc::AddPackageFile("components\\plist_apl.zip", "plist_data.zip");
}
std::vector<std::string> PriceListLoadEnded() {
  return {"qeldownload.exe -I -Y \"" + sc::WorkDirOf("plist_data.zip") + "\\aplfull.zip\""};
}

void LayOutRegistryMerge() {
  LayOutPlainInstallation();
  WriteFileBytes(sc::HomePath("bin\\actsafe.reg"), "REGEDIT4\r\n");
}
std::vector<std::string> RegistryMergeEnded() {
  return {SystemProgram("regedit.exe") + " -s \"" + HomeBin("actsafe.reg") + "\""};
}

void LayOutServerRegistration() {
  sc::LayOutMainInstallation();
  // Not the empty placeholder, which is never given to regsvr32.
  WriteFileBytes(sc::HomePath("bin\\Tqconfig.dll"), "a configuration library");
}
void LayOutServerThatNeverReturns() {
  sc::LayOutMainInstallation();
  CopyFileA(rf::Path("hanging.dll").c_str(), sc::HomePath("bin\\Tqconfig.dll").c_str(), FALSE);
}
std::vector<std::string> ServerRegistrationEnded() {
  return {SystemProgram("regsvr32.exe") + " -s \"" + HomeBin("tqconfig.dll") + "\""};
}

void LayOutOwnRegistrationSwitch() {
  LayOutPlainInstallation();
  sc::AddPackageFile("hanging\\engsvr.zip", "engsvr.zip");
}
std::vector<std::string> OwnRegistrationSwitchEnded() {
  return {"\"C:\\Trilogy\\engsvr\\engsrv.exe\" /regserver"};
}

void LayOutAssemblyRegistration() {
  LayOutPlainInstallation();
  sc::AddPackageFile("hanging\\lib.zip", "lib.zip");
}
std::vector<std::string> AssemblyRegistrationEnded() {
  return {AssemblyTool() + " /unregister \"C:\\Trilogy\\Lib\\ZEDadid.dll\"",
          AssemblyTool() + " /codebase \"C:\\Trilogy\\Lib\\ZEDadid.dll\""};
}

// A registration ended at its bound is one failure, and the registration that
// therefore failed ("Failed to ...") another.
const HangCase kCases[] = {
    {"msiexec installing msxml.msi", "msiexec.exe", Hang::kSystemProgram, LayOutMsiInstall,
     MsiInstallEnded, kMsiInstallSeconds, 1, nullptr},
    {"the VC runtime installer", "vcredist_x86.exe", Hang::kLaidOut, LayOutVcRuntimeInstall,
     VcRuntimeInstallEnded, kVcRuntimeInstallSeconds, 1, nullptr},
    {"the price-list loader on the APL list", "qeldownload.exe", Hang::kLaidOut,
     LayOutPriceListLoad, PriceListLoadEnded, kLoaderSeconds, 1, nullptr},
    {"regedit merging actsafe.reg", "regedit.exe", Hang::kSystemProgram, LayOutRegistryMerge,
     RegistryMergeEnded, kRegistryMergeSeconds, 1, nullptr},
    {"regsvr32 registering tqconfig.dll", "regsvr32.exe", Hang::kSystemProgram,
     LayOutServerRegistration, ServerRegistrationEnded, kRegistrationSeconds, 2, nullptr},
    {"Wine's regsvr32 on a server that never returns", "regsvr32.exe", Hang::kServer,
     LayOutServerThatNeverReturns, ServerRegistrationEnded, kRegistrationSeconds, 2, nullptr},
    {"engsrv.exe /regserver", "engsrv.exe", Hang::kLaidOut, LayOutOwnRegistrationSwitch,
     OwnRegistrationSwitchEnded, kRegistrationSeconds, 2,
     "Failed to Register file: C:\\Trilogy\\engsvr\\engsrv.exe"},
    // The unregistration before the copy and the registration after it, each
    // ended at its bound.
    {"regasm unregistering and registering ZEDadid.dll", "regasm.exe", Hang::kAssemblyTool,
     LayOutAssemblyRegistration, AssemblyRegistrationEnded, kAssemblySeconds, 3,
     "Failed to Register file: C:\\Trilogy\\Lib\\ZEDadid.dll"},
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

TEST_F(ProgramBoundScenario, ProgramThatNeverEndsIsEndedAtTheBoundOfItsKindWithWhatItStarted) {
  for (const HangCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Clean();
    HangLog hangs("C:\\program bounds.log");
    RegistrationLog registrations("C:\\program bounds registrations.log");
    sc::LayOutPackage();
    c.layOut();
    CopyFileA((BinDir() + "\\qel_inst_short_bounds.exe").c_str(),
              sc::PackagePath("qel_inst.exe").c_str(), FALSE);
    sc::RunResult run;
    {
      std::unique_ptr<ScopedHangingSystemProgram> replaced;
      std::unique_ptr<ScopedAssemblyTool> tool;
      if (c.hang == Hang::kSystemProgram) replaced.reset(new ScopedHangingSystemProgram(c.program));
      if (c.hang == Hang::kAssemblyTool) tool.reset(new ScopedAssemblyTool(HangingProgram(c.program)));
      run = sc::Run();
    }
    EXPECT_EQ(run.exitCode, 2u) << run.out;
    const std::vector<std::string> ended = c.ended();
    const std::string bound = " did not finish within " + std::to_string(c.seconds) +
                              " s and was ended";
    for (const std::string& line : ended) {
      EXPECT_TRUE(sc::TraceHas(line + bound)) << line << bound << "\n" << sc::TraceBytes();
    }
    const std::vector<std::string> trace = sc::TraceEntries();
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& entry) {
                              return entry.find(" did not finish within ") != std::string::npos;
                            }),
              static_cast<std::ptrdiff_t>(ended.size()))
        << "no other program was ended\n" << sc::TraceBytes();
    EXPECT_TRUE(sc::TraceHas("Upgrade completed with " + std::to_string(c.failures) +
                             " failure(s); the package is kept."))
        << sc::TraceBytes();
    EXPECT_TRUE(sc::TraceHas("End Trace"));
    if (c.hang == Hang::kServer) {
      EXPECT_EQ(registrations.Lines().size(), 1u) << "DllRegisterServer was called";
    } else {
      EXPECT_EQ(hangs.ProcessIds().size(), 2 * ended.size())
          << "each program ended and the copy it started ran";
    }
    EXPECT_EQ(hangs.Running(), std::vector<DWORD>{});
    EXPECT_EQ(ProcessesNamed(c.program), 0u);
    if (c.failedLine != nullptr) {
      EXPECT_NE(run.out.find(std::string(c.failedLine) + "\r\n"), std::string::npos) << run.out;
    }
  }
}

}  // namespace
