#include "archive/model_dirs.h"

#include <windows.h>

#include "archive/unpack_steps.h"
#include "archive/unzip.h"
#include "archive/work_dirs.h"
#include "deploy/bookkeeping.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/paths.h"
#include "framework/strings.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"

std::string GetConfigDir() { return GetHomeDir("\\config"); }

std::string GetModelDirForArchive(const std::string& fileName) {
  const ModelDirRow* row = FindModelDirRow(fileName);
  return row ? JoinPath(GetConfigDir(), row->folder) : std::string();
}

void ListObsoleteModelDirs(std::vector<std::string>& folders) {
  folders.clear();
  for (const ModelDirRow& row : ObsoleteModelDirTable) {
    folders.push_back(JoinPath(GetConfigDir(), row.folder));
  }
}

std::vector<TreeCopy> ModelArchiveExtractions() {
  std::vector<TreeCopy> extractions;
  for (FolderWalker walker(ModelWorkDir); walker.State() != WalkState::kEnded; walker.Next()) {
    const std::string folder = GetModelDirForArchive(walker.Name());
    if (!folder.empty()) extractions.push_back({walker.FullPath(), folder});
  }
  return extractions;
}

void DeployModelFiles() {
  for (FolderWalker walker(ModelWorkDir); walker.State() != WalkState::kEnded; walker.Next()) {
    const std::string& name = walker.Name();
    WriteTrace(Format("Get Model Directory for %s", name.c_str()));
    const std::string folder = GetModelDirForArchive(name);
    if (folder.empty()) {
      // Not a model of ours: never extracted into an empty destination.
      WriteTrace(Format("No Model Directory for %s", name.c_str()));
      continue;
    }
    const std::string source = walker.FullPath();
    const bool made = GetPathKind(folder) == PathKind::kMissing;
    MakeDirPath(folder);
    if (UnzipReported(source, folder, 1, "Unable pkunzip %s to %s") != UnzipOutcome::kUnzipped) {
      // A failed archive ends the step: the archives after it are not deployed.
      // The folder made for it goes again when nothing came into it.
      if (made) RemoveDirectoryA(folder.c_str());
      return;
    }
    RecordDeployedFile(kModelCategory, name, "", PackageTagPath);
    WriteTrace(Format("After pkunzip %s to %s", source.c_str(), folder.c_str()));
  }
  ConsoleLine("Copied model files.");
}
