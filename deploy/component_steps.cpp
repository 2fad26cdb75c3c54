#include "deploy/component_steps.h"

#include <windows.h>
#include <io.h>

#include "archive/folder_tree.h"
#include "archive/package_contract.h"
#include "archive/unpack_steps.h"
#include "deploy/bookkeeping.h"
#include "deploy/deploy_copy.h"
#include "env/folder_values.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "env/registry_path.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/paths.h"
#include "framework/strings.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

namespace {

const char kSellingChainKey[] = "\\Software\\Trilogy\\Selling Chain";
const char kDefaultVersion[] = "3.2";
const char kDefaultLibDir[] = "C:\\Trilogy\\Lib";

// The Selling Chain version once read; empty until then.
std::string g_sellingChainVersion;


void TraceCopied(const std::string& source, const std::string& destination) {
  WriteTrace(Format("After copy %s to %s", source.c_str(), destination.c_str()));
}

// The closing console line of a step: its success text, or the failure text when
// anything of the step was not copied.
void ReportStep(bool allCopied, const std::string& what) {
  ConsoleLine((allCopied ? "Copied " : "Could not copy ") + what + ".");
}

// The name of a work-folder entry, from its path.
std::string EntryName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// The one member that a nested archive of install.zip delivers: <work
// folder>\<file> onto HomeDir\bin\<file>; none when the work folder lacks it.
std::vector<TreeCopy> SingleFileCopies(const std::string& workDir, InstallNestedId id) {
  const std::string fileName = GetInstallNested(id).onlyMember;
  if (workDir.empty()) return {};
  const std::string source = JoinPath(workDir, fileName);
  if (!PathExists(source)) return {};
  return {{source, JoinPath(GetHomeDir("\\bin"), fileName)}};
}

// Every entry of a work folder (files and sub-folders) onto its namesake in
// `folder`, in the order of the search.
std::vector<TreeCopy> FolderCopies(const std::string& workDir, const std::string& folder) {
  std::vector<TreeCopy> copies;
  for (FolderWalker walker(workDir); walker.State() != WalkState::kEnded; walker.Next()) {
    copies.push_back({walker.FullPath(), JoinPath(folder, walker.Name())});
  }
  return copies;
}

// One single-file step: its copy recorded in category I under the archive's
// name.
void DeploySingleFile(ComponentStep step, InstallNestedId id) {
  const std::vector<TreeCopy> copies = ComponentStepCopies(step);
  if (copies.empty()) return;
  const TreeCopy& copy = copies.front();
  const std::string fileName = GetInstallNested(id).onlyMember;
  if (!DeployCopy(copy.source, copy.destination)) {
    ReportStep(false, fileName);
    return;
  }
  RecordDeployedFile(kInstallCategory, GetInstallNested(id).fileName, copy.destination,
                     PackageTagPath);
  TraceCopied(copy.source, copy.destination);
  ReportStep(true, fileName);
}

}  // namespace

std::vector<TreeCopy> ComponentStepCopies(ComponentStep step) {
  switch (step) {
    case ComponentStep::kCfgApp:
      return SingleFileCopies(CfgExeWorkDir, InstallNestedId::kCfgApp);
    case ComponentStep::kPlstAdmn:
      return SingleFileCopies(PlstadmnWorkDir, InstallNestedId::kPlstadmn);
    case ComponentStep::kBitmap:
      return SingleFileCopies(BitmapWorkDir, InstallNestedId::kBitmap);
    case ComponentStep::kHelp:
      return FolderCopies(HelpWorkDir, GetHomeDir("\\bin"));
    case ComponentStep::kData:
      return FolderCopies(DataWorkDir, GetHomeDir("\\bin"));
    case ComponentStep::kSupport: {
      // The Lib folder is asked for only when there are files.
      if (FolderWalker(SupportWorkDir).State() == WalkState::kEnded) return {};
      const std::string lib = GetTrilogyLibDir();
      if (CheckInstallationFolder(lib) != FolderCheck::kAccepted) return {};
      return FolderCopies(SupportWorkDir, lib);
    }
  }
  return {};
}

void DeployCfgApp() { DeploySingleFile(ComponentStep::kCfgApp, InstallNestedId::kCfgApp); }

void DeployPlstAdmn() { DeploySingleFile(ComponentStep::kPlstAdmn, InstallNestedId::kPlstadmn); }

void DeployBitmap() { DeploySingleFile(ComponentStep::kBitmap, InstallNestedId::kBitmap); }

void DeployHelpFiles() {
  const std::vector<TreeCopy> copies = ComponentStepCopies(ComponentStep::kHelp);
  bool allCopied = true;
  for (const TreeCopy& copy : copies) {
    if (DeployCopy(copy.source, copy.destination)) {
      TraceCopied(copy.source, copy.destination);
    } else {
      allCopied = false;
    }
  }
  // The help archive as a whole, under its own name, with the stamp of its
  // main file. Without a help work folder, or with an empty one, it is
  // recorded all the same, with the stamp of whatever cfgapp.hlp stands there
  // (none: an empty stamp); that record is noted as one of nothing deployed.
  const std::string item = GetInstallNested(InstallNestedId::kHelp).fileName;
  const std::string mainFile = JoinPath(GetHomeDir("\\bin"), "cfgapp.hlp");
  if (copies.empty()) {
    RecordItemNothingDeployed(kInstallCategory, item, mainFile, PackageTagPath);
  } else if (allCopied) {
    RecordDeployedFile(kInstallCategory, item, mainFile, PackageTagPath);
  }
  ReportStep(allCopied, "help files");
}

void DeployDataFiles() {
  // A data archive may carry thousands of files: they are copied together, then
  // traced and recorded entry by entry in the order of the search. Nothing
  // reads the data work folder again, so its files are taken from it where
  // they can be rather than copied.
  const std::vector<TreeCopy> copies = ComponentStepCopies(ComponentStep::kData);
  bool allCopied = true;
  DeployCopies(copies, true, [&](size_t i, bool copied) {
    if (copied) {
      TraceCopied(copies[i].source, copies[i].destination);
      RecordDeployedFile(kDataCategory, EntryName(copies[i].source), copies[i].destination,
                         PackageTagPath);
    } else {
      allCopied = false;
    }
  });
  ReportStep(allCopied, "qel data files");
}

void DeploySupportFiles() {
  if (FolderWalker(SupportWorkDir).State() == WalkState::kEnded) {
    ReportStep(true, "support files");
    return;
  }
  if (!RuntimeFolderUsable("Dll Path", GetTrilogyLibDir())) {
    ReportStep(false, "support files");
    return;
  }
  bool allCopied = true;
  for (const TreeCopy& copy : ComponentStepCopies(ComponentStep::kSupport)) {
    if (DeployCopy(copy.source, copy.destination)) {
      RecordDeployedFile(kSupportCategory, EntryName(copy.source), "", PackageTagPath);
      TraceCopied(copy.source, copy.destination);
    } else {
      allCopied = false;
    }
  }
  ReportStep(allCopied, "support files");
}

std::string GetSellingChainVersion() {
  if (g_sellingChainVersion.empty()) {
    g_sellingChainVersion = RegReadString(HKEY_LOCAL_MACHINE, kSellingChainKey, "Version",
                                          kDefaultVersion);
  }
  return g_sellingChainVersion;
}

std::string GetTrilogyLibDir() {
  // Without a version there is no version key to look in; an empty "Dll Path"
  // names no folder. Either would make the Lib files relative to the current
  // folder, so the default folder stands in.
  const std::string version = GetSellingChainVersion();
  if (version.empty()) return kDefaultLibDir;
  const std::string folder = DropTrailingBackslashes(RegReadString(
      HKEY_LOCAL_MACHINE, JoinKeyPath({kSellingChainKey, version}), "Dll Path",
      kDefaultLibDir));
  return folder.empty() ? kDefaultLibDir : folder;
}

bool RuntimeFolderUsable(const std::string& what, const std::string& folder) {
  const FolderCheck check = CheckInstallationFolder(folder);
  if (check == FolderCheck::kAccepted) return true;
  TraceRunFailure(Format("Runtime folder refused, %s: %s %s; its files are not copied",
                         FolderCheckText(check).c_str(), what.c_str(), folder.c_str()),
                  "runtime folder refused: " + what + " " + folder);
  return false;
}

void ResetSellingChainVersion() { g_sellingChainVersion.clear(); }
