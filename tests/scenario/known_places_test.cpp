// Real runs of qel_inst.exe with programs and libraries of the names it uses
// planted where the system's own search would find them: the package folder, the
// current folder and a folder on PATH. msiexec, regedit and regsvr32 must come
// from the system folders, DUNZIP32.DLL and DZIP32.DLL from the program's own
// folder, and nothing planted may run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "framework/command_line.h"
#include "tests/support/deploy_support.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;
namespace fx = deploy_fixture;

namespace {

const char kPlantRoot[] = "C:\\Planted Here";
const char kCurrentDir[] = "C:\\Planted Here\\current folder";
const char kPathDir[] = "C:\\Planted Here\\on path";
const char* const kSystemPrograms[] = {"msiexec.exe", "regedit.exe", "regsvr32.exe"};
const char* const kZipLibraries[] = {"DUNZIP32.DLL", "DZIP32.DLL"};

enum class Place { kPackageFolder, kCurrentFolder, kPathFolder };

struct PlaceCase {
  const char* label;
  Place place;
};

void PrintTo(const PlaceCase& placeCase, std::ostream* out) { *out << placeCase.label; }

std::string FolderOf(Place place) {
  switch (place) {
    case Place::kPackageFolder: return sc::PackageFolder();
    case Place::kCurrentFolder: return kCurrentDir;
    case Place::kPathFolder: return kPathDir;
  }
  return std::string();
}

// Copies build\fixtures\planted\<name> into `folder`.
void Plant(const std::string& folder, const std::string& name) {
  const std::string source = FixtureDir() + "\\planted\\" + name;
  ASSERT_TRUE(CopyFileA(source.c_str(), (folder + "\\" + name).c_str(), FALSE)) << folder << " " << name;
}

// What a planted stand-in leaves when it runs: <folder>\<name without .exe>.log.
std::string StandInLog(const std::string& folder, const std::string& program) {
  return folder + "\\" + program.substr(0, program.rfind('.')) + ".log";
}

// What a planted library leaves when it is loaded.
std::string LoadMarker(const std::string& folder, const std::string& library) {
  return folder + "\\" + library + ".loaded";
}

// The package's qel_inst.exe by its quoted full path, from kCurrentDir, with
// kPathDir first on PATH.
sc::RunResult RunFromPlantedCurrentFolder() {
  return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")), kCurrentDir, kPathDir);
}

std::string PlaceName(const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.label; }

class KnownPlacesScenario : public ::testing::TestWithParam<PlaceCase> {
 protected:
  void SetUp() override {
    CleanUp();
    MakeFolders(kCurrentDir);
    MakeFolders(kPathDir);
  }
  void TearDown() override { CleanUp(); }
  static void CleanUp() {
    fx::ResetMachineState();
    sc::Reset();
    RemovePath(kPlantRoot);
    for (const char* file : {"C:\\qel_inst.trc", "C:\\app_log.000"}) DeleteFileA(file);
  }
  // A main installation and a package whose install.zip is a deployment fixture.
  static void LayOut(const std::string& archive, const std::string& tags) {
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    sc::AddPackageFile("deploy\\" + archive, "install.zip");
    WriteFileBytes(sc::PackagePath("package.tag"), tags);
  }
  static std::vector<std::string> EntriesStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& entry : sc::TraceEntries()) {
      if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
    }
    return found;
  }
  // Every stand-in logs beside itself.
  ScopedEnvironment noStandInLog_{"QEL_STANDIN_LOG"};
};

using SystemProgramsScenario = KnownPlacesScenario;

// install_prereq.zip has the install-files step run msiexec for both packages,
// regedit for the registry files and regsvr32 for the COM servers.
TEST_P(SystemProgramsScenario, StandInsOfTheSystemProgramsDoNotRunTheRealOnesDo) {
  LayOut("install_prereq.zip", "I|npl.reg=1\r\n");
  const std::string folder = FolderOf(GetParam().place);
  for (const char* program : kSystemPrograms) Plant(folder, program);

  sc::RunResult run = RunFromPlantedCurrentFolder();
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  for (const char* program : kSystemPrograms) {
    const std::string log = StandInLog(folder, program);
    EXPECT_FALSE(FileExists(log)) << log << ":\n" << ReadFileBytes(log);
  }
  // msiexec installed both packages.
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kPackagesKey, "msxml"), "installed");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kPackagesKey, "soapsdk"), "installed");
  // regedit merged the registry files.
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kWebClientKey, "Client"),
            "C:\\Program Files\\ZQ Web\\qeldownload.exe");
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, ".npl"), "QelNplFile");
  EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, fx::kActsafeCategoryKey));
  // regsvr32 registered the COM servers.
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT, std::string(fx::kSoapHandlerProgId) + "\\CLSID"),
            fx::kSoapHandlerClsid);
  EXPECT_EQ(RegDefaultValue(HKEY_CLASSES_ROOT,
                            std::string("CLSID\\") + fx::kTqconfigClsid + "\\InprocServer32"),
            sc::HomeDir() + "\\bin\\tqconfig.dll");
}

INSTANTIATE_TEST_SUITE_P(Planted, SystemProgramsScenario,
                         ::testing::Values(PlaceCase{"InThePackageFolder", Place::kPackageFolder},
                                           PlaceCase{"InTheCurrentFolder", Place::kCurrentFolder},
                                           PlaceCase{"OnPath", Place::kPathFolder}),
                         PlaceName);

using ZipLibraryPlacesScenario = KnownPlacesScenario;

// The package lacks both libraries; libraries of their names elsewhere would
// answer "end of archive" at once, and every archive would be traced as unzipped.
TEST_P(ZipLibraryPlacesScenario, LibrariesMissingFromThePackageAreNotLoadedFromElsewhere) {
  LayOut("install_walk.zip", "I|QEL.MDB=1.0\r\n");
  const std::string folder = FolderOf(GetParam().place);
  for (const char* library : kZipLibraries) {
    ASSERT_TRUE(DeleteFileA(sc::PackagePath(library).c_str())) << library;
    Plant(folder, library);
  }

  sc::RunResult run = RunFromPlantedCurrentFolder();
  for (const char* library : kZipLibraries) {
    const std::string marker = LoadMarker(folder, library);
    EXPECT_FALSE(FileExists(marker)) << marker << ":\n" << ReadFileBytes(marker);
  }
  EXPECT_NE(run.out.find("START: pkunzip install.zip."), std::string::npos) << run.out;
  EXPECT_EQ(EntriesStartingWith("Unzip Successful"), std::vector<std::string>{});
  EXPECT_FALSE(FileExists(sc::HomePath("bin\\QEL.MDB")));
}

INSTANTIATE_TEST_SUITE_P(Planted, ZipLibraryPlacesScenario,
                         ::testing::Values(PlaceCase{"InTheCurrentFolder", Place::kCurrentFolder},
                                           PlaceCase{"OnPath", Place::kPathFolder}),
                         PlaceName);

TEST_F(KnownPlacesScenario, OwnLibrariesLoadWhenTheRunStartsFromAnotherFolder) {
  LayOut("install_walk.zip", "I|QEL.MDB=1.0\r\n");
  for (const char* library : kZipLibraries) {
    Plant(kCurrentDir, library);
    Plant(kPathDir, library);
  }

  sc::RunResult run = RunFromPlantedCurrentFolder();
  for (const char* folder : {kCurrentDir, kPathDir}) {
    for (const char* library : kZipLibraries) EXPECT_FALSE(FileExists(LoadMarker(folder, library)));
  }
  EXPECT_EQ(EntriesStartingWith("Unzip Successful: " + sc::PackagePath("install.zip") + " to ").size(), 1u)
      << run.out;
  EXPECT_EQ(ReadFileBytes(sc::HomePath("bin\\QEL.MDB")), "price list database 2.0\r\n");
}

// A launch by the bare name from the package folder still finds the libraries
// beside the program: here the marking ones are the package's own.
TEST_F(KnownPlacesScenario, LibrariesBesideTheProgramLoadOnABareNameLaunch) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  for (const char* library : kZipLibraries) Plant(sc::PackageFolder(), library);

  sc::RunResult run = sc::Run(sc::Launch::BareName);
  for (const char* library : kZipLibraries) {
    EXPECT_EQ(ReadFileBytes(LoadMarker(sc::PackageFolder(), library)), "qel_inst.exe\r\n") << run.out;
  }
}

}  // namespace
