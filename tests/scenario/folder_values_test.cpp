// Real runs of qel_inst.exe with folder values in the registry that would send
// files where no installation may write: a drive root, the Windows folder, the
// system folder, a relative path, and a Dll Path with a trailing backslash. The
// drive root, the Windows folder and the system folder must look the same
// before and after each run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/registration_support.h"
#include "tests/support/run_output.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;
namespace rf = registration_fixture;

namespace {

const char kScratch[] = "C:\\Folder Values Scenario";
const char kCurrentDir[] = "C:\\Folder Values Scenario\\current";
const char kLibKey[] = "Software\\Trilogy\\Selling Chain\\3.2";

std::string Query(UINT(WINAPI* query)(LPSTR, UINT)) {
  char folder[MAX_PATH] = {};
  query(folder, MAX_PATH);
  return folder;
}

// The entries of a folder: sub-folders by name, files by name, size and time.
std::vector<std::string> Snapshot(const std::string& folder) {
  std::vector<std::string> entries;
  WIN32_FIND_DATAA found = {};
  ScopedFind search(FindFirstFileA((folder + "\\*").c_str(), &found));
  if (!search) return entries;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      entries.push_back(name + "\\");
    } else {
      entries.push_back(name + " " + std::to_string(found.nFileSizeLow) + " " +
                        std::to_string(found.ftLastWriteTime.dwLowDateTime));
    }
  } while (FindNextFileA(search.get(), &found));
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Every path below a folder, relative to it, sorted.
std::vector<std::string> Tree(const std::string& folder, const std::string& prefix = "") {
  std::vector<std::string> paths;
  for (const std::string& name : ListFolder(folder)) {
    paths.push_back(prefix + name);
    const std::string full = folder + "\\" + name;
    if (FolderExists(full)) {
      for (const std::string& below : Tree(full, prefix + name + "\\")) paths.push_back(below);
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> Differences(const std::vector<std::string>& before,
                                     const std::vector<std::string>& after) {
  std::vector<std::string> changed;
  std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                std::back_inserter(changed));
  return changed;
}

size_t CountEntries(const std::vector<std::string>& entries, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const std::string& e) {
    return e.rfind(prefix, 0) == 0;
  }));
}

class FolderValuesScenario : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  void Clean() {
    sc::Reset();
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
    rf::ResetRegistrations();
    RemovePath("C:\\bin");
    RemovePath(systemBin_);
    RemovePath(kScratch);
    // What a run that went wrong would leave in the three places: only the
    // names of the package's members and of the folders derived from them.
    for (const std::string& folder : {std::string("C:"), windows_, system_}) {
      for (const char* name : {"DUDudazuDod.exe", "Engine.ocx", "ZEDadid.dll", "engsrv.exe",
                               "readme.txt", "sbengine.tlb", "sbwiz32.dll", "support_payload.txt",
                               "engsvr", "dududazudod"}) {
        RemovePath(folder + "\\" + name);
      }
    }
  }
  const std::string windows_ = Query(GetWindowsDirectoryA);
  const std::string system_ = Query(GetSystemDirectoryA);
  const std::string systemBin_ = system_ + "\\bin";
};

// What a Dll Path that is refused leaves in the trace: the Lib and support steps
// name the value; the two steps whose folders are derived from it name their
// own folders, judged on their own, here refused for the same reason.
std::vector<std::string> LibRefused(const std::string& why, const std::string& lib,
                                    const std::string& engsvr, const std::string& dud) {
  const std::string head = "Runtime folder refused, " + why + ": ";
  const std::string tail = "; its files are not copied";
  return {head + "Dll Path " + lib + tail,
          head + "EngSvr folder derived from Dll Path " + engsvr + tail,
          head + "DUDudazuDod folder derived from Dll Path " + dud + tail};
}

TEST_F(FolderValuesScenario, FolderValuesThatNameNoInstallationFolderSendNothingThere) {
  const std::string root = "the root of a drive";
  const std::string windowsWhy = "the Windows folder or a folder below it";
  struct Case {
    const char* label;
    const char* value;        // "home_path" or "Dll Path"
    std::string folder;
    DWORD exitCode;
    std::vector<std::string> traced;  // entries the trace must hold
    std::function<void()> check;      // what the expected folders hold after the run
    std::vector<std::string> rootAdded = {};  // what the drive root gains (Snapshot form)
  };
  const std::vector<std::string> trilogyUntouched = {"Lib", "SCBackbone", "SCDiagramServer",
                                                     "SCFormServer", "engsvr"};
  const auto untouched = [&] { EXPECT_EQ(Tree("C:\\Trilogy"), trilogyUntouched); };
  const Case cases[] = {
      {"Dll Path is a drive root", "Dll Path", "C:\\", 2,
       LibRefused(root, "C:\\", "C:\\", "C:\\"), untouched},
      // The folders derived from it lie beside the Windows folder, at the top of
      // the drive: no place refused, so they get their files (EngSvr's folder
      // is not there, and only the DUDudazuDod step makes its folder).
      {"Dll Path is the Windows folder", "Dll Path", windows_, 2,
       {"Runtime folder refused, " + windowsWhy + ": Dll Path " + windows_ +
        "; its files are not copied"},
       [&] {
         untouched();
         EXPECT_TRUE(sc::TraceHas("Could not copy " + sc::WorkDirOf("engsvr.zip") +
                                  "\\engsrv.exe to C:\\engsvr\\engsrv.exe"));
         EXPECT_TRUE(sc::TraceHas("After copy " + sc::WorkDirOf("sbwizsrv.zip") +
                                  "\\DUDudazuDod.exe to C:\\dududazudod\\DUDudazuDod.exe"));
         EXPECT_FALSE(FolderExists("C:\\engsvr"));
         EXPECT_EQ(Tree("C:\\dududazudod"),
                   (std::vector<std::string>{"DUDudazuDod.exe", "readme.txt"}));
       },
       {"dududazudod\\"}},
      {"Dll Path is the system folder", "Dll Path", system_, 2,
       LibRefused(windowsWhy, system_, windows_ + "\\engsvr", windows_ + "\\dududazudod"),
       untouched},
      {"Dll Path is relative", "Dll Path", "Runtime\\Lib", 2,
       LibRefused("not an absolute path", "Runtime\\Lib", "Runtime\\engsvr",
                  "Runtime\\dududazudod"),
       [&] {
         untouched();
         EXPECT_EQ(ListFolder(kCurrentDir), std::vector<std::string>{});
       }},
      {"Dll Path with a trailing backslash", "Dll Path", "C:\\Trilogy\\Lib\\", 0, {"End Trace"},
       [&] {
         EXPECT_EQ(Tree("C:\\Trilogy"),
                   (std::vector<std::string>{
                       "Lib", "Lib\\DUDudazuDod.exe", "Lib\\ZEDadid.dll", "Lib\\sbengine.tlb",
                       "Lib\\sbwiz32.dll", "Lib\\support_payload.txt", "SCBackbone",
                       "SCDiagramServer", "SCFormServer", "dududazudod",
                       "dududazudod\\DUDudazuDod.exe", "dududazudod\\readme.txt", "engsvr",
                       "engsvr\\Engine.ocx", "engsvr\\engsrv.exe"}));
         EXPECT_EQ(rf::ServerPath(rf::kControlClsid), "C:\\Trilogy\\engsvr\\Engine.ocx");
         EXPECT_EQ(rf::ServerPath(rf::kWizardClsid), "C:\\Trilogy\\Lib\\sbwiz32.dll");
       }},
      {"home_path is a drive root", "home_path", "C:\\", 1,
       {"Home folder refused, " + root + ": home_path C:\\", kNotInstalled},
       [&] {
         untouched();
         EXPECT_EQ(ListFolder("C:\\bin"), std::vector<std::string>{});
       }},
      {"home_path is the system folder", "home_path", system_ + "\\", 1,
       {"Home folder refused, " + windowsWhy + ": home_path " + system_, kNotInstalled},
       [&] {
         untouched();
         EXPECT_EQ(ListFolder(systemBin_), std::vector<std::string>{});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Clean();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    for (const char* archive : {"lib.zip", "engsvr.zip", "sbwizsrv.zip"}) {
      sc::AddPackageFile(std::string("register\\runtime_mixed\\") + archive, archive);
    }
    sc::AddPackageFile("archive\\support.zip", "support.zip");
    // What a run may make outside the installation's folders, made beforehand:
    // the folders the test itself needs, c:\temp, and the two bin folders that
    // a home folder in the wrong place would be taken for.
    MakeFolders(kCurrentDir);
    MakeFolders("c:\\temp");
    MakeFolders("C:\\bin");
    MakeFolders(systemBin_);
    RegSetString(HKEY_LOCAL_MACHINE, c.value == std::string("home_path") ? sc::kAppKey : kLibKey,
                 c.value, c.folder);
    ScopedAssemblyTool regasm;
    RegistrationLog log(std::string(kScratch) + "\\registration.log");
    const std::vector<std::string> rootBefore = Snapshot("C:");
    const std::vector<std::string> windowsBefore = Snapshot(windows_);
    const std::vector<std::string> systemBefore = Snapshot(system_);

    sc::RunResult run =
        sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")), kCurrentDir);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    const std::vector<std::string> trace = sc::TraceEntries();
    if (c.exitCode == 0) {
      EXPECT_EQ(CountEntries(trace, "Runtime folder refused"), 0u);
      EXPECT_EQ(trace.back(), "End Trace");
    } else {
      for (const std::string& entry : c.traced) {
        // The Lib folder is refused by the support step and by the Lib step.
        const size_t times = entry.find(": Dll Path ") != std::string::npos ? 2 : 1;
        EXPECT_EQ(std::count(trace.begin(), trace.end(), entry), static_cast<long>(times))
            << entry << "\n" << ::testing::PrintToString(trace);
      }
    }
    if (c.exitCode == 2) {
      EXPECT_EQ(CountEntries(trace, "Runtime folder refused"),
                CountEntries(c.traced, "Runtime folder refused") + 1);
      EXPECT_TRUE(sc::TraceHas("Package archive kept: " + sc::PackagePath("lib.zip")));
    }
    if (c.exitCode == 1) {
      EXPECT_EQ(trace.back(), kNotInstalled);
    }
    EXPECT_EQ(Differences(rootBefore, Snapshot("C:")), c.rootAdded);
    EXPECT_EQ(Differences(windowsBefore, Snapshot(windows_)), std::vector<std::string>{});
    EXPECT_EQ(Differences(systemBefore, Snapshot(system_)), std::vector<std::string>{});
    c.check();
  }
}

}  // namespace
