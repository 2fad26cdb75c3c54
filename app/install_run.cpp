#include "app/install_run.h"

#include <windows.h>
#include <io.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/runtime_prerequisites.h"
#include "archive/folder_tree.h"
#include "archive/model_dirs.h"
#include "archive/unpack_steps.h"
#include "archive/work_dirs.h"
#include "deploy/component_steps.h"
#include "deploy/install_files.h"
#include "deploy/price_list_load.h"
#include "deploy/product_help.h"
#include "env/app_settings.h"
#include "env/home_dir.h"
#include "framework/app_framework.h"
#include "framework/app_profile.h"
#include "framework/message_box.h"
#include "framework/scoped_handles.h"
#include "register/trilogy_upgrade.h"
#include "settings/pricing_model.h"
#include "settings/user_group.h"
#include "trace/app_log.h"
#include "trace/install_trace.h"

namespace {

const char kFrameworkFailed[] = "Fatal Error: MFC initialization failed";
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
  printf("%s \n", line.c_str());
  WriteTrace(line);
  APP_LOG(line);
}

// Pre-flight check 1: the main installation's configuration library must exist
// (or be creatable in an existing bin folder) and must not be locked.
bool CheckMainInstallation() {
  std::string probe = GetHomeDir("\\bin\\Tqconfig.dll");
  ScopedFile file(fopen(probe.c_str(), "ab"));
  if (file) return true;
  if (_access(probe.c_str(), 0) != 0) {
    ShowMessageBox(kNotInstalled);
    WriteTrace(kNotInstalled);
  } else {
    ShowMessageBox(kLockedShown);
    WriteTrace(kLockedTraced);
  }
  return false;
}

void RunInstallationSteps() {
  UnpackInstallArchives();
  UnpackDataArchive();
  UnpackModelArchive();
  UnpackSupportArchive();
  UnpackPriceListArchive();
  UnpackRuntimeArchives();
  DeployInstallFiles();
  DeployCfgApp();
  DeployPlstAdmn();
  DeployHelpFiles();
  DeployBitmap();
  DeployDataFiles();
  DeployModelFiles();
  DeploySupportFiles();
  LoadPriceLists();
  DeployProductHelp();
  UpgradeTrilogyRuntime();
}

void DeleteObsoleteModelDirs() {
  std::vector<std::string> folders;
  ListObsoleteModelDirs(folders);
  for (const std::string& folder : folders) {
    DeleteTree(folder);
    WriteTrace("After deleting directory " + folder);
  }
}

void DeletePackageArchives() {
  for (const std::string* archive : PackageArchivePaths()) DeleteTree(*archive);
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
    ShowMessageBox(kFrameworkFailed);
    return 1;
  }

  SetupApplicationProfile();

  printf("%s\n", commandLine.c_str());
  ReportCurrentDir(rawFolder);
  if (!rawFolder.empty() && rawFolder[0] == '"') ReportCurrentDir(PackageDir);
  WriteTrace("current path = " + PackageDir);

  if (!CheckMainInstallation()) return 1;

  ProfileWriteString("Options", "SalesChannel_Login", kSalesChannel);
  ProfileWriteString("Options", "SalesChannel", kSalesChannel);

  PackageTagPath = PackageDir + "\\package.tag";
  if (_access(PackageTagPath.c_str(), 4) != 0) {
    ShowMessageBox(kTagMissing);
    WriteTrace(kTagMissing);
  }

  if (!CheckRuntimePrerequisites()) {
    ShowMessageBox(kRuntimeFailed);
    WriteTrace(kRuntimeFailed);
    return 1;
  }

  RunInstallationSteps();
  DeleteObsoleteModelDirs();
  CreateMessageQueueGroup();
  SelectPricingModel();
  CleanupWorkRoot();
  DeletePackageArchives();
  CreateDirectoryA("c:\\temp", nullptr);
  WriteTrace("End Trace");
  fflush(stdout);
  return 0;
}
