#include "app/install_run.h"

#include <windows.h>
#include <io.h>

#include <cstdio>
#include <exception>
#include <ctime>
#include <string>
#include <vector>

#include "app/path_checks.h"
#include "app/run_changes.h"
#include "app/run_end.h"
#include "app/run_plan.h"
#include "app/runtime_prerequisites.h"
#include "archive/ended_runs.h"
#include "archive/folder_tree.h"
#include "archive/model_dirs.h"
#include "archive/package_contract.h"
#include "archive/package_verification.h"
#include "archive/unpack_steps.h"
#include "archive/work_dirs.h"
#include "deploy/component_steps.h"
#include "deploy/install_files.h"
#include "deploy/price_list_load.h"
#include "deploy/product_help.h"
#include "env/app_settings.h"
#include "env/folder_values.h"
#include "env/home_dir.h"
#include "framework/app_framework.h"
#include "framework/app_profile.h"
#include "framework/elevation.h"
#include "framework/file_status.h"
#include "framework/known_folders.h"
#include "framework/message_box.h"
#include "framework/run_options.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "register/trilogy_folders.h"
#include "register/trilogy_upgrade.h"
#include "settings/pricing_model.h"
#include "settings/user_group.h"
#include "settings/user_settings.h"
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
// %s: the first bad file and why.
const char kPackageDamaged[] =
    "The KVR upgrade package cannot be used: %s. Please copy the whole package again and "
    "start it again. Installation will be terminated now.";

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
// (or be creatable in an existing bin folder) and must not be locked. A plan
// asks without making it. The stop it comes to; null when the run goes on.
const StopCode* CheckMainInstallation() {
  std::string probe = GetHomeDir("\\bin\\Tqconfig.dll");
  if (CurrentRunOptions().plan) {
    if (PlanOpensProbe(probe)) return nullptr;
  } else {
    ScopedFile file(probe.empty() ? nullptr : fopen(probe.c_str(), "ab"));
    if (file) return nullptr;
  }
  if (!PathExists(probe)) {
    // A recorded home folder that was refused is named, so that the cause of
    // the message can be found.
    const std::string refusal = HomeDirRefusal();
    if (!refusal.empty()) WriteTrace(refusal);
    ShowMessageBox(kNotInstalled, MB_OK, kBoxTracedByCaller);
    WriteTrace(kNotInstalled);
    return &kStopNotInstalled;
  }
  ShowMessageBox(kLockedShown, MB_OK, kBoxTracedByCaller);
  WriteTrace(kLockedTraced);
  return &kStopInUse;
}

// A half of the package check (archive/package_verification.h): a package that
// is not whole stops the run before its first change.
bool PackageIsWhole(const PackageDamage& damage) {
  if (damage.cause.empty()) return true;
  const std::string text = Format(kPackageDamaged, damage.cause.c_str());
  WriteTrace("Package check: " + damage.detail);
  ShowMessageBox(text, MB_OK, kBoxTracedByCaller);
  WriteTrace(text);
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

// The unpack steps write into the run's work folders only.
void RunUnpackSteps() {
  QEL_RUN_STEP(UnpackInstallArchives);
  QEL_RUN_STEP(UnpackDataArchive);
  QEL_RUN_STEP(UnpackModelArchive);
  QEL_RUN_STEP(UnpackSupportArchive);
  QEL_RUN_STEP(UnpackPriceListArchive);
  QEL_RUN_STEP(UnpackRuntimeArchives);
}

void RunDeploySteps() {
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
}

// The folders on the way to the work folders (HomeDir\Temp and the program's
// folder in it) that are not there before the unpack steps make them: a run
// that stops after those steps removes its work folders and these (when
// empty), and so leaves nothing below the home folder.
class WorkFolderParents {
 public:
  WorkFolderParents() {
    if (GetHomeDir().empty()) return;
    for (const std::string& folder :
         {GetHomeDir("\\Temp\\" + ProgramBaseName()), GetHomeDir("\\Temp")}) {
      if (!PathExists(folder)) missing_.push_back(folder);
    }
  }
  void RemoveWithTheWorkFolders() const {
    // Removing the work folders moves the current folder into their parent,
    // which then could not go.
    char current[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof(current), current);
    QEL_RUN_STEP(CleanupWorkRoot);
    if (length > 0 && length <= MAX_PATH) SetCurrentDirectoryA(current);
    for (const std::string& folder : missing_) RemoveDirectoryA(folder.c_str());
  }

 private:
  std::vector<std::string> missing_;  // innermost first
};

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
    // The list goes with what it lists, so that a second run finds the folder as
    // an earlier build left it.
    DeleteTree(InPackageDir(kPackageChecksumFile));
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
    return StopRun(kStopFramework);
  }

  // Without administrator rights the writes below would be redirected, not refused:
  // stop before the first of them.
  if (!ProcessIsElevated()) {
    WriteTrace(kNotElevated);
    ShowMessageBox(kNotElevated, MB_OK, kBoxTracedByCaller);
    return StopRun(kStopNotAdmin);
  }

  SetupApplicationProfile();

  ConsoleLine(commandLine);
  ReportCurrentDir(rawFolder);
  if (!rawFolder.empty() && rawFolder[0] == '"') ReportCurrentDir(PackageDir);
  WriteTrace("current path = " + PackageDir);

  // Before the main installation check, which may make the configuration
  // library's probe file: a folder the program cannot name is no folder to it.
  if (const StopCode* stop = CheckRunPaths()) return StopRun(*stop);
  if (const StopCode* stop = CheckMainInstallation()) return StopRun(*stop);

  PackageTagPath = InPackageDir(kPackageTagFile);
  if (!PathExists(PackageTagPath)) {
    ShowMessageBox(kTagMissing, MB_OK, kBoxTracedByCaller);
    WriteTrace(kTagMissing);
  }

  if (!CheckRuntimePrerequisites()) {
    ShowMessageBox(kRuntimeFailed, MB_OK, kBoxTracedByCaller);
    WriteTrace(kRuntimeFailed);
    return StopRun(kStopRuntimeMissing);
  }

  // The archives are checked now, the files package.sha256 lists are hashed
  // beside the unpack steps; both answers are in before the first change.
  PackageCheck packageCheck;
  if (!PackageIsWhole(packageCheck.Start())) return StopRun(kStopPackageDamaged);
  const WorkFolderParents workFolderParents;
  const bool plan = CurrentRunOptions().plan;
  // A plan changes nothing: it tells what the run would remove of ended runs,
  // unpacks into a work root of its own (the package checked as for a run), and
  // says what the steps would do.
  if (plan) {
    std::vector<std::string> stale;
    RemoveStaleWorkRoots(RunTemporaryFolders(), &stale);
    bool damaged = false;
    const int code = MakeRunPlan(stale, [&packageCheck, &damaged] {
      RunUnpackSteps();
      damaged = !PackageIsWhole(packageCheck.Finish());
      return !damaged;
    });
    if (code == 0) return code;
    return StopRun(damaged ? kStopPackageDamaged : kStopInUse);
  }
  // What ended runs left (our own temporary names only) goes before the first
  // step forms this run's work root, which may have the name of an ended run's
  // (process ids are reused).
  RunStep("RemoveStaleWorkRoots", [] { RemoveStaleWorkRoots(RunTemporaryFolders()); });
  RunUnpackSteps();
  if (!PackageIsWhole(packageCheck.Finish())) {
    workFolderParents.RemoveWithTheWorkFolders();
    return StopRun(kStopPackageDamaged);
  }
  // The unpack steps wrote only into the work root: nothing has changed yet.
  if (!CheckFilesInUse()) {
    workFolderParents.RemoveWithTheWorkFolders();
    return StopRun(kStopInUse);
  }

  // The first changes: a stopped run leaves the profile as it was.
  ProfileWriteString("Options", "SalesChannel_Login", kSalesChannel);
  ProfileWriteString("Options", "SalesChannel", kSalesChannel);
  RunDeploySteps();
  QEL_RUN_STEP(DeleteObsoleteModelDirs);
  QEL_RUN_STEP(CreateMessageQueueGroup);
  QEL_RUN_STEP(SelectPricingModel);
  QEL_RUN_STEP(RegisterUserSettings);
  QEL_RUN_STEP(EndProgramsLeftRunning);
  // Before the work root goes: a process left running may run from it.
  QEL_RUN_STEP(EndProcessesLeftBehind);
  QEL_RUN_STEP(CleanupWorkRoot);
  QEL_RUN_STEP(DeleteOrKeepPackageArchives);
  CreateDirectoryA("c:\\temp", nullptr);
  WriteTrace("End Trace");
  fflush(stdout);
  return RunFailures().empty() ? kExitCompleted : kExitCompletedWithFailures;
}
