#include "app/install_run.h"

#include <windows.h>
#include <io.h>

#include <cstdio>
#include <exception>
#include <ctime>
#include <string>
#include <vector>

#include "app/run_changes.h"
#include "app/runtime_prerequisites.h"
#include "archive/folder_tree.h"
#include "archive/model_dirs.h"
#include "archive/package_contract.h"
#include "archive/unpack_steps.h"
#include "archive/work_dirs.h"
#include "deploy/component_steps.h"
#include "deploy/install_files.h"
#include "deploy/price_list_load.h"
#include "deploy/product_help.h"
#include "env/app_settings.h"
#include "env/folder_values.h"
#include "env/home_dir.h"
#include "framework/file_status.h"
#include "framework/known_folders.h"
#include "framework/app_framework.h"
#include "framework/app_profile.h"
#include "framework/elevation.h"
#include "framework/message_box.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "register/trilogy_folders.h"
#include "register/trilogy_upgrade.h"
#include "settings/pricing_model.h"
#include "settings/user_settings.h"
#include "settings/user_group.h"
#include "trace/app_log.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/program_runs.h"
#include "trace/run_failures.h"

namespace {

const char kFrameworkFailed[] = "Fatal Error: MFC initialization failed";
const char kNotElevated[] =
    "The KVR upgrade package must be run as an administrator. Please start it again with "
    "administrator rights. Installation will be terminated now.";
const char kNotInstalled[] =
    "This program is an KVR upgrade package. Please execute KVR Main installation before "
    "executing the KVR updgrade package.";
const char kLockedShown[] =
    "The file tqconfig.dll is locked by the Tesmarq Varnex and/or Tesmarq Devudu "
    "Applications. Please shut down these applications and try installing again. "
    "Installation will be terminated now.";
const char kLockedTraced[] =
    "The file tqconfig.dll is locked by the Tesmarq Varnex and/or Tesmarq Devudu "
    "Applications.. Please shut down these applications and try installing again. "
    "Installation will be terminated now.";
const char kTagMissing[] =
    "The KVR upgrade package is missing necessary installation file - package.tag. "
    "\t\t\t\t\tPlease download the software from the Tesmarq portal and try again.";
const char kRuntimeFailed[] =
    "KVR runtime files requirements failed. Please contact Tesmarq IT Support team.";
const char kSalesChannel[] = "Indirect Tier 2";

// The command line up to its first blank outside double quotes.
std::string ProgramPart(const std::string& commandLine) {
  bool quoted = false;
  for (size_t i = 0; i < commandLine.size(); ++i) {
    char c = commandLine[i];
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) return commandLine.substr(0, i);
  }
  return commandLine;
}

std::string StartEntry() {
  char date[16] = {};
  char clock[16] = {};
  _strdate(date);
  _strtime(clock);
  return std::string("Start qel_inst trace: ") + date + " " + clock;
}

void ReportCurrentDir(const std::string& folder) {
  std::string line = "Current Dir: " + folder;
  ConsoleLine(line + " ");  // the console line ends in a blank
  WriteTrace(line);
  APP_LOG(line);
}

// Pre-flight check 1: the main installation's configuration library must exist
// (or be creatable in an existing bin folder) and must not be locked.
bool CheckMainInstallation() {
  std::string probe = GetHomeDir("\\bin\\Tqconfig.dll");
  ScopedFile file(probe.empty() ? nullptr : fopen(probe.c_str(), "ab"));
  if (file) return true;
  if (!PathExists(probe)) {
    // A recorded home folder that was refused is named, so that the cause of
    // the message can be found.
    const std::string refusal = HomeDirRefusal();
    if (!refusal.empty()) WriteTrace(refusal);
    ShowMessageBox(kNotInstalled, MB_OK, kBoxTracedByCaller);
    WriteTrace(kNotInstalled);
  } else {
    ShowMessageBox(kLockedShown, MB_OK, kBoxTracedByCaller);
    WriteTrace(kLockedTraced);
  }
  return false;
}

// Runs one step so that nothing it throws ends the run: an unexpected error is
// traced, counts as a failure of the run, and the run goes on with the next
// step and reaches its clean-up.
template <typename Step>
void RunStep(const char* name, Step step) {
  std::string traced;
  try {
    step();
    return;
  } catch (const std::exception& error) {
    traced = Format("Unexpected error in %s: %s", name, error.what());
  } catch (...) {
    traced = Format("Unexpected error in %s", name);
  }
  TraceRunFailure(traced, std::string("unexpected error in ") + name);
}

#define QEL_RUN_STEP(step) RunStep(#step, step)

// False when the run stopped before its first change.
bool RunInstallationSteps() {
  QEL_RUN_STEP(UnpackInstallArchives);
  QEL_RUN_STEP(UnpackDataArchive);
  QEL_RUN_STEP(UnpackModelArchive);
  QEL_RUN_STEP(UnpackSupportArchive);
  QEL_RUN_STEP(UnpackPriceListArchive);
  QEL_RUN_STEP(UnpackRuntimeArchives);
  // The unpack steps wrote only into the work root: nothing has changed yet.
  if (!CheckFilesInUse()) return false;
  QEL_RUN_STEP(DeployInstallFiles);
  QEL_RUN_STEP(DeployCfgApp);
  QEL_RUN_STEP(DeployPlstAdmn);
  QEL_RUN_STEP(DeployHelpFiles);
  QEL_RUN_STEP(DeployBitmap);
  QEL_RUN_STEP(DeployDataFiles);
  QEL_RUN_STEP(DeployModelFiles);
  QEL_RUN_STEP(DeploySupportFiles);
  QEL_RUN_STEP(LoadPriceLists);
  QEL_RUN_STEP(DeployProductHelp);
  QEL_RUN_STEP(UpgradeTrilogyRuntime);
  return true;
}

void DeleteObsoleteModelDirs() {
  std::vector<std::string> folders;
  ListObsoleteModelDirs(folders);
  for (const std::string& folder : folders) {
    DeleteTree(folder);
    WriteTrace("After deleting directory " + folder);
  }
}

// Where a run makes temporary files: the home folder and the Trilogy folders
// that may be an installation's, each with everything below it, and the system
// folder of the install rows that copy there (a row's entry may be a folder).
TemporaryFolderPlaces RunTemporaryFolders() {
  TemporaryFolderPlaces places;
  if (!GetHomeDir().empty()) places.trees.push_back(GetHomeDir());
  const TrilogyFolderSet trilogy = ReadTrilogyFolders();
  // The steps read the Selling Chain's version when they come to it.
  ResetSellingChainVersion();
  for (const std::string* folder : {&trilogy.lib, &trilogy.scBackbone, &trilogy.scFormServer,
                                    &trilogy.scDiagramServer, &trilogy.engSvr,
                                    &trilogy.duDudazuDod}) {
    if (CheckInstallationFolder(*folder) == FolderCheck::kAccepted) places.trees.push_back(*folder);
  }
  const std::string windows = WindowsFolder();
  for (const InstallRow& row : kInstallRows) {
    if (windows.empty() || row.place != InstallPlace::kSystem32 || !InstallRowCopies(row)) continue;
    places.folders.push_back(windows + InstallPlaceSubPath(row.place));
    places.trees.push_back(InstallRowDestination(row, row.name, std::string(), windows));
  }
  return places;
}

// No program the run started outlives it: every one is waited for until it ends
// or is ended at its bound, so nothing is left in the background by now; should
// anything be, it is ended here, named in the trace and counted as a failure.
void EndProgramsLeftRunning() { EndBackgroundProgramsReported(0); }

// After a clean run the package's archives go. After a run in which anything
// failed they all stay, so that the upgrade can be run again, and the trace
// names each one kept.
void DeleteOrKeepPackageArchives() {
  if (RunFailures().empty()) {
    for (const std::string* archive : PackageArchivePaths()) DeleteTree(*archive);
    return;
  }
  WriteTrace(Format("Upgrade completed with %u failure(s); the package is kept.",
                    static_cast<unsigned>(RunFailures().size())));
  for (const std::string* archive : PackageArchivePaths()) {
    if (PathExists(*archive)) {
      WriteTrace("Package archive kept: " + *archive);
    }
  }
}

}  // namespace

std::string RawFolderOfCommandLine(const std::string& commandLine) {
  std::string program = ProgramPart(commandLine);
  size_t slash = program.rfind('\\');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

std::string PackageDirOfCommandLine(const std::string& commandLine) {
  std::string raw = RawFolderOfCommandLine(commandLine);
  if (!raw.empty() && raw[0] == '"') raw.erase(0, 1);
  return raw;
}

int InstallRun() {
  const std::string commandLine = GetCommandLineA();
  const std::string rawFolder = RawFolderOfCommandLine(commandLine);
  PackageDir = PackageDirOfCommandLine(commandLine);

  WriteTrace(StartEntry(), true);

  if (!FrameworkInitialize(GetModuleHandleA(nullptr), commandLine.c_str())) {
    fprintf(stderr, "%s\n", kFrameworkFailed);
    WriteTrace(kFrameworkFailed);
    // The profile names are plain settings that need no framework: with them the
    // line reaches the installed application's log, where it is looked for.
    SetupApplicationProfile();
    APP_LOG(kFrameworkFailed);
    ShowMessageBox(kFrameworkFailed, MB_OK, kBoxTracedByCaller | kBoxOnStandardErrorByCaller);
    return 1;
  }

  // Without administrator rights the writes below would be redirected, not refused:
  // stop before the first of them.
  if (!ProcessIsElevated()) {
    WriteTrace(kNotElevated);
    ShowMessageBox(kNotElevated, MB_OK, kBoxTracedByCaller);
    return 1;
  }

  SetupApplicationProfile();

  ConsoleLine(commandLine);
  ReportCurrentDir(rawFolder);
  if (!rawFolder.empty() && rawFolder[0] == '"') ReportCurrentDir(PackageDir);
  WriteTrace("current path = " + PackageDir);

  if (!CheckMainInstallation()) return 1;

  ProfileWriteString("Options", "SalesChannel_Login", kSalesChannel);
  ProfileWriteString("Options", "SalesChannel", kSalesChannel);

  PackageTagPath = PackageDir + "\\" + kPackageTagFile;
  if (!PathExists(PackageTagPath)) {
    ShowMessageBox(kTagMissing, MB_OK, kBoxTracedByCaller);
    WriteTrace(kTagMissing);
  }

  if (!CheckRuntimePrerequisites()) {
    ShowMessageBox(kRuntimeFailed, MB_OK, kBoxTracedByCaller);
    WriteTrace(kRuntimeFailed);
    return 1;
  }

  // What ended runs left goes before the first step forms this run's work root,
  // which may have the name of an ended run's (process ids are reused).
  RunStep("RemoveStaleWorkRoots", [] { RemoveStaleWorkRoots(RunTemporaryFolders()); });
  if (!RunInstallationSteps()) return 1;
  QEL_RUN_STEP(DeleteObsoleteModelDirs);
  QEL_RUN_STEP(CreateMessageQueueGroup);
  QEL_RUN_STEP(SelectPricingModel);
  QEL_RUN_STEP(RegisterUserSettings);
  QEL_RUN_STEP(CleanupWorkRoot);
  QEL_RUN_STEP(EndProgramsLeftRunning);
  QEL_RUN_STEP(DeleteOrKeepPackageArchives);
  CreateDirectoryA("c:\\temp", nullptr);
  WriteTrace("End Trace");
  fflush(stdout);
  return RunFailures().empty() ? 0 : 2;
}
