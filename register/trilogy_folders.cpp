#include "register/trilogy_folders.h"

#include <windows.h>

#include <utility>

#include "deploy/component_steps.h"
#include "env/folder_values.h"
#include "env/registry_path.h"
#include "framework/strings.h"
#include "register/path_parts.h"

TrilogyFolderSet TrilogyFolders;

void ResetTrilogyFolders() { TrilogyFolders = TrilogyFolderSet(); }

namespace {

// An empty value names no version and no folder (files would land in the
// current folder): it counts as missing.
std::string ReadMachine(const std::string& keyPath, const char* value, const char* defaultText) {
  std::string text = RegReadString(HKEY_LOCAL_MACHINE, keyPath, value, defaultText);
  return text.empty() ? defaultText : text;
}

// A folder value, without trailing backslashes: the folders derived from it and
// the paths joined to it come out as for the same folder written without them.
std::string ReadFolder(const std::string& keyPath, const char* value, const char* defaultText) {
  return DropTrailingBackslashes(ReadMachine(keyPath, value, defaultText));
}

}  // namespace

TrilogyFolderSet ReadTrilogyFolders() {
  const std::string chain = "\\Software\\Trilogy\\Selling Chain";
  const std::string form = "\\Software\\Trilogy\\SC FormServer";
  const std::string diagram = "\\Software\\Trilogy\\SC DiagramServer";
  TrilogyFolderSet folders;
  // The Lib folder as the support-file step finds it; without a version there
  // is no version key, and both Selling Chain folders take their defaults.
  const std::string version = GetSellingChainVersion();
  folders.lib = GetTrilogyLibDir();
  folders.scBackbone = version.empty() ? std::string("C:\\Trilogy\\SCBackbone")
                                       : ReadFolder(JoinKeyPath({chain, version}), "App Path",
                                                    "C:\\Trilogy\\SCBackbone");
  const std::string formVersion = JoinKeyPath({form, ReadMachine(form, "Version", "3.1")});
  folders.scFormServer = ReadFolder(formVersion, "App Path", "C:\\Trilogy\\SCFormServer");
  const std::string diagramVersion =
      JoinKeyPath({diagram, ReadMachine(diagram, "Version", "3.1")});
  folders.scDiagramServer =
      ReadFolder(diagramVersion, "App Path", "C:\\Trilogy\\SCDiagramServer");
  folders.engSvr = DeriveTrilogyFolder(folders.lib, "engsvr");
  folders.duDudazuDod = DeriveTrilogyFolder(folders.lib, "dududazudod");
  return folders;
}

std::string DeriveTrilogyFolder(const std::string& libFolder, const std::string& name) {
  const std::string base = PathBaseName(libFolder);
  if (base.empty()) return libFolder;
  std::string out;
  size_t from = 0;
  for (size_t at = libFolder.find(base); at != std::string::npos;
       at = libFolder.find(base, from)) {
    out.append(libFolder, from, at - from);
    out += name;
    from = at + base.size();
  }
  out.append(libFolder, from, std::string::npos);
  return out;
}

bool TrilogyFolderUsable(const std::string* folder) {
  // A folder derived from a Lib folder that is refused is refused with it: it
  // would lie beside the place where the Lib files must not go.
  for (const auto& derived : {std::make_pair(&TrilogyFolders.engSvr, "EngSvr"),
                              std::make_pair(&TrilogyFolders.duDudazuDod, "DUDudazuDod")}) {
    if (folder != derived.first) continue;
    const std::string name = std::string(derived.second) + " folder";
    return RuntimeFolderUsable(name + " " + *folder + " from Dll Path", TrilogyFolders.lib) &&
           RuntimeFolderUsable(name + " derived from Dll Path", *folder);
  }
  if (folder == &TrilogyFolders.lib) return RuntimeFolderUsable("Dll Path", *folder);
  if (folder == &TrilogyFolders.scBackbone) {
    return RuntimeFolderUsable("Selling Chain App Path", *folder);
  }
  if (folder == &TrilogyFolders.scFormServer) {
    return RuntimeFolderUsable("SC FormServer App Path", *folder);
  }
  if (folder == &TrilogyFolders.scDiagramServer) {
    return RuntimeFolderUsable("SC DiagramServer App Path", *folder);
  }
  return RuntimeFolderUsable("folder", *folder);
}

const std::string& TrilogyFolderIn(const TrilogyFolderSet& folders, const std::string* member) {
  static const std::string kNone;
  for (std::string TrilogyFolderSet::*folder :
       {&TrilogyFolderSet::lib, &TrilogyFolderSet::scBackbone, &TrilogyFolderSet::scFormServer,
        &TrilogyFolderSet::scDiagramServer, &TrilogyFolderSet::engSvr,
        &TrilogyFolderSet::duDudazuDod}) {
    if (member == &(TrilogyFolders.*folder)) return folders.*folder;
  }
  return kNone;
}

bool TrilogyFolderAccepted(const TrilogyFolderSet& folders, const std::string* member) {
  const bool derived = member == &TrilogyFolders.engSvr || member == &TrilogyFolders.duDudazuDod;
  if (derived && CheckInstallationFolder(folders.lib) != FolderCheck::kAccepted) return false;
  return CheckInstallationFolder(TrilogyFolderIn(folders, member)) == FolderCheck::kAccepted;
}
