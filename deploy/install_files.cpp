#include "deploy/install_files.h"

#include <windows.h>

#include <cstdio>

#include "env/package_paths.h"
#include "archive/folder_tree.h"
#include "archive/package_contract.h"
#include "archive/unpack_steps.h"
#include "archive/work_dirs.h"
#include "deploy/bookkeeping.h"
#include "deploy/deploy_copy.h"
#include "deploy/prerequisite_installers.h"
#include "env/home_dir.h"
#include "env/registry_path.h"
#include "framework/folder_walker.h"
#include "framework/known_folders.h"
#include "framework/strings.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

// Where the application and its tools read the installed versions: always this
// key, whatever key the application's profile is kept under.
const char kVersionKeyPath[] = "\\Software\\QelConfigurator\\CfgApp\\Version";

std::string VersionValueOf(const std::string& versionFile, const char* iniKey) {
  constexpr DWORD kVersionBuffer = 32;
  char text[kVersionBuffer] = {};
  GetPrivateProfileStringA("Version", iniKey, "", text, kVersionBuffer, versionFile.c_str());
  return text;
}

namespace {

// Copies one "Version" key of a version file into the registry when present.
void CopyVersionValue(const std::string& source, const char* iniKey, const char* valueName) {
  const std::string text = VersionValueOf(source, iniKey);
  if (!text.empty()) RegWriteString(HKEY_LOCAL_MACHINE, kVersionKeyPath, valueName, text);
}

void DeployPriceListArchive(const InstallRow& row, const std::string& name,
                            const std::string& source, const std::string& destination) {
  MakeDirPath(GetHomeDir(InstallPlaceSubPath(row.place)));
  if (!DeployCopy(source, destination)) return;
  WriteTrace(Format("Copied %s to %s", source.c_str(), destination.c_str()));
  RecordDeployedFile(row.category, name, "", PackageTagPath);
  WriteTrace(Format("After tag writing for %s", name.c_str()));
}

// Where the row copies the entry. Empty for rows that do not copy, and for a
// place below the home folder when there is none: the copy would otherwise
// land relative to the current folder.
std::string DestinationOf(const InstallRow& row, const std::string& name) {
  if (row.place == InstallPlace::kSystem32) {
    const std::string windows = WindowsFolder();
    if (windows.empty()) return std::string();
    return InstallRowDestination(row, name, std::string(), windows);
  }
  const std::string home = GetHomeDir();
  if (home.empty()) return std::string();
  return InstallRowDestination(row, name, home, std::string());
}

// `source` is the entry `name` of the install work folder.
void DispatchEntry(const std::string& name, const std::string& source) {
  const InstallRow* row = FindInstallRow(name);
  if (!row) return;
  const std::string destination = DestinationOf(*row, name);
  switch (row->action) {
    case InstallAction::kCopy:
      DeployEntry(name, source, destination);
      break;
    case InstallAction::kInstallMsxml:
      RunMsiInstall(source, kMsxmlTexts);
      break;
    case InstallAction::kInstallSoap:
      RunMsiInstall(source, kSoapTexts);
      break;
    case InstallAction::kCopyAndRegister:
      DeployEntry(name, source, destination);
      RegisterCopiedServer(destination);
      break;
    case InstallAction::kCfgAppVersion:
      CopyVersionValue(source, "Target_Ver", "CfgApp_Version");
      CopyVersionValue(source, "QEL_Ver", "QEL_Version");
      break;
    case InstallAction::kPlstAdmnVersion:
      CopyVersionValue(source, "Target_Ver", "PlstAdmn_Version");
      CopyVersionValue(source, "QEL_Ver", "QEL_Version");
      break;
    case InstallAction::kMergeLoaderReg:
      MergeLoaderRegFile(source);
      DeployEntry(name, source, destination);
      break;
    case InstallAction::kPriceListTemplate:
      DeployPriceListArchive(*row, name, source, destination);
      break;
    case InstallAction::kMergeReg:
      MergeRegFile(source);
      DeployEntry(name, source, destination);
      break;
    case InstallAction::kRunVcRuntime:
      RunVcRuntimeInstall(source);
      break;
  }
}

}  // namespace

bool DeployEntry(const std::string& name, const std::string& source,
                 const std::string& destination) {
  // A copy that failed is not recorded as deployed.
  if (!DeployCopy(source, destination)) return false;
  RecordDeployedFile(kInstallCategory, name, destination, PackageTagPath);
  WriteTrace(Format("After copy %s to %s", source.c_str(), destination.c_str()));
  return true;
}

std::vector<TreeCopy> InstallFileCopies() {
  std::vector<TreeCopy> copies;
  for (FolderWalker walker(InstallWorkDir); walker.State() != WalkState::kEnded; walker.Next()) {
    const InstallRow* row = FindInstallRow(walker.Name());
    if (row == nullptr || !InstallRowCopies(*row)) continue;
    const std::string destination = DestinationOf(*row, walker.Name());
    if (!destination.empty()) copies.push_back({walker.FullPath(), destination});
  }
  return copies;
}

bool DeployInstallFiles() {
  // Without a work folder (its unpack step could not form one) the walker has
  // no entries: an empty path never stands for the root of the drive.
  for (FolderWalker walker(InstallWorkDir); walker.State() != WalkState::kEnded; walker.Next()) {
    DispatchEntry(walker.Name(), walker.FullPath());
  }
  FinishInstallFiles();
  ConsoleLine("Copied install files.");
  return true;
}
