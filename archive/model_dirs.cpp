#include "archive/model_dirs.h"

#include <windows.h>

#include "archive/unpack_steps.h"
#include "archive/work_dirs.h"
#include "deploy/bookkeeping.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/strings.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

const ModelDirRow ModelDirTable[22] = {
    {"QRS.ZIP", "QRS"},         {"PX.ZIP", "PX"},
    {"VANTA.ZIP", "VANTA"},     {"BELLUM.ZIP", "BELLUM"},
    {"CORVEX.ZIP", "CORVEX"},   {"DRAVIN.ZIP", "DRAVIN"},
    {"ELTRA.ZIP", "ELTRA"},     {"FOSSEN.ZIP", "FOSSEN"},
    {"GARNET_HD.ZIP", "GARNET_HD"}, {"HALVER.ZIP", "HALVER"},
    {"ISKRA.ZIP", "ISKRA"},     {"JUNO_SVR.ZIP", "JUNO_SVR"},
    {"KESTREL.ZIP", "KESTREL"}, {"LUMEN.ZIP", "LUMEN"},
    {"MARAU.ZIP", "MARAU"},     {"NORVIK.ZIP", "NORVIK"},
    {"ORBIS.ZIP", "ORBIS"},     {"PALLAS.ZIP", "PALLAS"},
    {"RUNE_ST.ZIP", "RUNE_ST"}, {"SABLE.ZIP", "SABLE"},
    {"TORVAL.ZIP", "TORVAL"},   {"UMBRA.ZIP", "UMBRA"},
};

// Product lines that are gone. Three rows name their folder differently from
// their archive: TANDEM's models lived in TAN, an old-style archive carried a
// prefix, and PX (a current line, now in its own folder) used the product-named
// folder KVR_PXL.
const ModelDirRow ObsoleteModelDirTable[35] = {
    {"AURIC.ZIP", "AURIC"},       {"BRAVO_LX.ZIP", "BRAVO_LX"},
    {"CASCADE.ZIP", "CASCADE"},   {"DELTA_NT.ZIP", "DELTA_NT"},
    {"EMBER.ZIP", "EMBER"},       {"FALCON.ZIP", "FALCON"},
    {"TANDEM.ZIP", "TAN"},        {"GLACIER.ZIP", "GLACIER"},
    {"HARBOR.ZIP", "HARBOR"},     {"IONIC.ZIP", "IONIC"},
    {"JASPER.ZIP", "JASPER"},     {"KODIAK.ZIP", "KODIAK"},
    {"LANCER.ZIP", "LANCER"},     {"MISTRAL.ZIP", "MISTRAL"},
    {"OLDX-CASTOR.ZIP", "CASTOR"}, {"NEXUS.ZIP", "NEXUS"},
    {"ONYX.ZIP", "ONYX"},         {"PRISM.ZIP", "PRISM"},
    {"QUARTZ.ZIP", "QUARTZ"},     {"RAVEN.ZIP", "RAVEN"},
    {"SIERRA.ZIP", "SIERRA"},     {"TUNDRA.ZIP", "TUNDRA"},
    {"ULTRA_PC.ZIP", "ULTRA_PC"}, {"PX.ZIP", "KVR_PXL"},
    {"VERTEX.ZIP", "VERTEX"},     {"WARDEN.ZIP", "WARDEN"},
    {"XENON.ZIP", "XENON"},       {"YUKON.ZIP", "YUKON"},
    {"ZENITH.ZIP", "ZENITH"},     {"ALPINE.ZIP", "ALPINE"},
    {"BOREAL.ZIP", "BOREAL"},     {"CINDER.ZIP", "CINDER"},
    {"DUNE.ZIP", "DUNE"},         {"EQUINOX.ZIP", "EQUINOX"},
    {"ATLAS0.ZIP", "ATLAS0"},
};

std::string GetConfigDir() { return GetHomeDir("\\config"); }

std::string GetModelDirForArchive(const std::string& fileName) {
  const size_t dot = fileName.find('.');
  std::string stem = dot == std::string::npos ? std::string() : fileName.substr(0, dot);
  // QRS2.ZIP is a further archive of QRS; a final 0 is part of the name.
  if (!stem.empty() && stem.back() >= '1' && stem.back() <= '9') stem.pop_back();
  const std::string archive = ToUpperAscii(stem + ".ZIP");
  for (const ModelDirRow& row : ModelDirTable) {
    if (archive == row.archive) return JoinPath(GetConfigDir(), row.folder);
  }
  return std::string();
}

void ListObsoleteModelDirs(std::vector<std::string>& folders) {
  folders.clear();
  for (const ModelDirRow& row : ObsoleteModelDirTable) {
    folders.push_back(JoinPath(GetConfigDir(), row.folder));
  }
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
    if (!UnzipArchive(source, folder, 1, false)) {
      // A failed archive ends the step: the archives after it are not deployed.
      WriteTrace(Format("Unable pkunzip %s to %s", source.c_str(), folder.c_str()));
      RecordRunFailure("could not unzip " + source);
      // The folder made for it goes again when nothing came into it.
      if (made) RemoveDirectoryA(folder.c_str());
      return;
    }
    RecordDeployedFile('C', name, "", PackageTagPath);
    WriteTrace(Format("After pkunzip %s to %s", source.c_str(), folder.c_str()));
  }
  ConsoleLine("Copied model files.");
}
