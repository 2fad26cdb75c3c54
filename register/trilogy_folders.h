// The installed folders of the six Trilogy runtime components, found in the
// Trilogy registry keys (HKLM) with the defaults of a standard installation.
// Set once by the runtime upgrade before its first copy step and read by the
// copy steps; folder values lose their trailing backslashes, and are not
// checked for existence.
#pragma once

#include <string>
#include <vector>

struct TrilogyFolderSet {
  std::string lib;              // Selling Chain "Dll Path"
  std::string scBackbone;       // Selling Chain "App Path"
  std::string scFormServer;     // SC FormServer "App Path"
  std::string scDiagramServer;  // SC DiagramServer "App Path"
  std::string engSvr;           // derived from lib with "engsvr"
  std::string duDudazuDod;      // derived from lib with "dududazudod"
};

extern TrilogyFolderSet TrilogyFolders;
// Empties every folder of TrilogyFolders.
void ResetTrilogyFolders();

// The seven registry reads (each version first, then the folders under the key
// named by it; a missing or empty value gives the default), and the two derived
// folders. The Selling Chain's version and Lib folder are the ones the
// support-file step uses (GetSellingChainVersion, GetTrilogyLibDir).
TrilogyFolderSet ReadTrilogyFolders();

// A registry value that one of the Trilogy folders is read from.
struct TrilogyFolderValue {
  std::string TrilogyFolderSet::*folder;  // the folder it gives
  const char* what;                       // its name in the trace: "Dll Path", ...
  std::string keyPath;     // where it is read; empty when it is not (no version)
  const char* valueName;   // "Dll Path", "App Path"
  const char* defaultFolder;
};

// The four values ReadTrilogyFolders reads, in the order of TrilogyFolderSet,
// with the versions the registry names now; the EngSvr and DUDudazuDod folders
// are derived from the first (the Dll Path).
std::vector<TrilogyFolderValue> TrilogyFolderValues();

// The Lib folder with every occurrence of its base name (file-name part without
// extension, found left to right, case-sensitively, without overlap) replaced by
// `name`; the Lib folder itself when its base name is empty.
std::string DeriveTrilogyFolder(const std::string& libFolder, const std::string& name);

// Whether the copy step of the component whose destination is `folder` (a
// member of TrilogyFolders) may copy into it (RuntimeFolderUsable, naming the
// registry value). Each folder is judged on its own: the EngSvr and DUDudazuDod
// folders by what they are, whether the Lib folder they come from is refused
// or not.
bool TrilogyFolderUsable(const std::string* folder);

// How the trace names the folder of `member` (a member of TrilogyFolders) and
// the registry value it comes from: "Dll Path", "SC FormServer App Path",
// "EngSvr folder derived from Dll Path", ...
std::string TrilogyFolderWhat(const std::string* member);

// The member of `folders` that stands where `member` (a member of
// TrilogyFolders) stands in TrilogyFolders; an empty text for any other pointer.
const std::string& TrilogyFolderIn(const TrilogyFolderSet& folders, const std::string* member);

// Whether TrilogyFolderUsable would let the copy step of `member` copy into its
// folder of `folders`, asked without tracing or recording anything.
bool TrilogyFolderAccepted(const TrilogyFolderSet& folders, const std::string* member);
