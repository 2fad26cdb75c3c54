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

std::vector<TrilogyFolderValue> TrilogyFolderValues() {
  const std::string chain = "\\Software\\Trilogy\\Selling Chain";
  const std::string form = "\\Software\\Trilogy\\SC FormServer";
  const std::string diagram = "\\Software\\Trilogy\\SC DiagramServer";
  // Without a Selling Chain version there is no version key, and both Selling
  // Chain folders take their defaults.
  const std::string version = GetSellingChainVersion();
  const std::string chainVersion = version.empty() ? std::string() : JoinKeyPath({chain, version});
  return {
      {&TrilogyFolderSet::lib, "Dll Path", chainVersion, "Dll Path", "C:\\Trilogy\\Lib"},
      {&TrilogyFolderSet::scBackbone, "Selling Chain App Path", chainVersion, "App Path",
       "C:\\Trilogy\\SCBackbone"},
      {&TrilogyFolderSet::scFormServer, "SC FormServer App Path",
       JoinKeyPath({form, ReadMachine(form, "Version", "3.1")}), "App Path",
       "C:\\Trilogy\\SCFormServer"},
      {&TrilogyFolderSet::scDiagramServer, "SC DiagramServer App Path",
       JoinKeyPath({diagram, ReadMachine(diagram, "Version", "3.1")}), "App Path",
       "C:\\Trilogy\\SCDiagramServer"},
  };
}

TrilogyFolderSet ReadTrilogyFolders() {
  TrilogyFolderSet folders;
  for (const TrilogyFolderValue& value : TrilogyFolderValues()) {
    folders.*value.folder = value.keyPath.empty()
                                ? std::string(value.defaultFolder)
                                : ReadFolder(value.keyPath, value.valueName, value.defaultFolder);
  }
  // The Lib folder as the support-file step finds it.
  folders.lib = GetTrilogyLibDir();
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

namespace {

// Judges the folder of the copy step whose destination is `member` (a member of
// TrilogyFolders) as it stands in `folders`: judge(what, folder) for each
// folder it depends on, `what` naming the registry value it comes from.
template <typename Judge>
bool JudgeTrilogyFolder(const TrilogyFolderSet& folders, const std::string* member, Judge judge) {
  const std::string& folder = TrilogyFolderIn(folders, member);
  // Each folder is judged as it stands, the derived ones too: a Lib folder
  // that is refused does not make the folders derived from it unusable.
  if (member == &TrilogyFolders.engSvr) return judge("EngSvr folder derived from Dll Path", folder);
  if (member == &TrilogyFolders.duDudazuDod) {
    return judge("DUDudazuDod folder derived from Dll Path", folder);
  }
  if (member == &TrilogyFolders.lib) return judge("Dll Path", folder);
  if (member == &TrilogyFolders.scBackbone) return judge("Selling Chain App Path", folder);
  if (member == &TrilogyFolders.scFormServer) return judge("SC FormServer App Path", folder);
  if (member == &TrilogyFolders.scDiagramServer) {
    return judge("SC DiagramServer App Path", folder);
  }
  return judge("folder", *member);
}

}  // namespace

bool TrilogyFolderUsable(const std::string* folder) {
  return JudgeTrilogyFolder(TrilogyFolders, folder, RuntimeFolderUsable);
}

std::string TrilogyFolderWhat(const std::string* member) {
  std::string named;
  JudgeTrilogyFolder(TrilogyFolders, member, [&named](const std::string& what, const std::string&) {
    named = what;
    return true;
  });
  return named;
}

bool TrilogyFolderAccepted(const TrilogyFolderSet& folders, const std::string* member) {
  return JudgeTrilogyFolder(folders, member, [](const std::string&, const std::string& folder) {
    return CheckInstallationFolder(folder) == FolderCheck::kAccepted;
  });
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
