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

// One single-file step: the one member that a nested archive of install.zip
// delivers, <work folder>\<file> onto HomeDir\bin\<file>, recorded in category
// I under the archive's name.
void DeploySingleFile(const std::string& workDir, InstallNestedId id) {
  const std::string fileName = GetInstallNested(id).onlyMember;
  const std::string archiveName = GetInstallNested(id).fileName;
  if (workDir.empty()) return;
  const std::string source = JoinPath(workDir, fileName);
  if (!PathExists(source)) return;
  const std::string destination = JoinPath(GetHomeDir("\\bin"), fileName);
  if (!DeployCopy(source, destination)) {
    ReportStep(false, fileName);
    return;
  }
  RecordDeployedFile(kInstallCategory, archiveName, destination, PackageTagPath);
  TraceCopied(source, destination);
  ReportStep(true, fileName);
}

}  // namespace

void DeployCfgApp() { DeploySingleFile(CfgExeWorkDir, InstallNestedId::kCfgApp); }

void DeployPlstAdmn() { DeploySingleFile(PlstadmnWorkDir, InstallNestedId::kPlstadmn); }

void DeployBitmap() { DeploySingleFile(BitmapWorkDir, InstallNestedId::kBitmap); }

void DeployHelpFiles() {
  const std::string bin = GetHomeDir("\\bin");
  bool allCopied = true;
  for (FolderWalker walker(HelpWorkDir); walker.State() != WalkState::kEnded; walker.Next()) {
    const std::string& name = walker.Name();
    const std::string source = walker.FullPath();
    const std::string destination = JoinPath(bin, name);
    if (DeployCopy(source, destination)) {
      TraceCopied(source, destination);
    } else {
      allCopied = false;
    }
  }
  // The help archive as a whole, under its own name, with the stamp of its
  // main file.
  if (allCopied) {
    RecordDeployedFile(kInstallCategory, GetInstallNested(InstallNestedId::kHelp).fileName,
                       JoinPath(bin, "cfgapp.hlp"), PackageTagPath);
  }
  ReportStep(allCopied, "help files");
}

void DeployDataFiles() {
  const std::string bin = GetHomeDir("\\bin");
  // A data archive may carry thousands of files: they are copied together, then
  // traced and recorded entry by entry in the order of the search. Nothing
  // reads the data work folder again, so its files are taken from it where
  // they can be rather than copied.
  std::vector<std::string> names;
  std::vector<TreeCopy> copies;
  for (FolderWalker walker(DataWorkDir); walker.State() != WalkState::kEnded; walker.Next()) {
    names.push_back(walker.Name());
    copies.push_back({walker.FullPath(), JoinPath(bin, walker.Name())});
  }
  bool allCopied = true;
  DeployCopies(copies, true, [&](size_t i, bool copied) {
    if (copied) {
      TraceCopied(copies[i].source, copies[i].destination);
      RecordDeployedFile(kDataCategory, names[i], copies[i].destination, PackageTagPath);
    } else {
      allCopied = false;
    }
  });
  ReportStep(allCopied, "qel data files");
}

void DeploySupportFiles() {
  FolderWalker walker(SupportWorkDir);
  if (walker.State() == WalkState::kEnded) {
    ReportStep(true, "support files");
    return;
  }
  const std::string lib = GetTrilogyLibDir();
  if (!RuntimeFolderUsable("Dll Path", lib)) {
    ReportStep(false, "support files");
    return;
  }
  bool allCopied = true;
  for (; walker.State() != WalkState::kEnded; walker.Next()) {
    const std::string& name = walker.Name();
    const std::string source = walker.FullPath();
    const std::string destination = JoinPath(lib, name);
    if (DeployCopy(source, destination)) {
      RecordDeployedFile(kSupportCategory, name, "", PackageTagPath);
      TraceCopied(source, destination);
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
