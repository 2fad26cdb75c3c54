#include "env/home_dir.h"

#include <windows.h>

#include "env/folder_values.h"
#include "env/registry_path.h"
#include "framework/app_profile.h"
#include "framework/paths.h"
#include "framework/strings.h"

const ProductRow ProductTable[2] = {
    {1, "QEL", "c:\\qel"},
    {2, "Brantel", "c:\\Brancfg"},
};

namespace {
std::string g_productName;
int g_productId = 0;
std::string g_homeDir;
// The recorded home folder that was refused, and why; empty when none was.
std::string g_refusedHome;
FolderCheck g_refusal = FolderCheck::kAccepted;
constexpr DWORD kShortPathBuffer = 256;
}  // namespace

std::string AppKeyPath(const std::string& name, const std::string& profile) {
  return "\\" + JoinKeyPath({"Software", GetRegistryKeyName(),
                              profile.empty() ? GetProfileName() : profile, name});
}

std::string GetProductName() {
  if (!g_productName.empty()) return g_productName;
  g_productName = RegReadString(HKEY_LOCAL_MACHINE, AppKeyPath("Application"), "Server", "QEL");
  for (const ProductRow& row : ProductTable) {
    if (g_productName == row.name) {
      g_productId = row.id;
      break;
    }
  }
  return g_productName;
}

int GetProductId() {
  GetProductName();
  return g_productId;
}

const ProductRow* FindProduct(int id) {
  for (const ProductRow& row : ProductTable) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

bool IsAbsoluteFolderPath(const std::string& path) {
  if (!IsAbsolutePath(path)) return false;
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string GetHomeDir(const std::string& sub) {
  if (g_homeDir.empty()) {
    const ProductRow* row = FindProduct(GetProductId());
    // A product the table does not know has no default folder of ours: only the
    // recorded home folder counts, and without one there is no installation.
    const std::string longPath = DropTrailingBackslashes(RegReadString(
        HKEY_LOCAL_MACHINE, AppKeyPath("Application"), "home_path", row ? row->defaultHome : ""));
    // A drive root, the Windows folder or a relative path is no home folder:
    // the installation's files would go among the system's.
    const FolderCheck check = longPath.empty() ? FolderCheck::kAccepted
                                               : CheckInstallationFolder(longPath);
    g_refusedHome = check == FolderCheck::kAccepted ? std::string() : longPath;
    g_refusal = check;
    if (!longPath.empty() && check == FolderCheck::kAccepted) {
      char shortPath[kShortPathBuffer] = {};
      DWORD length = GetShortPathNameA(longPath.c_str(), shortPath, kShortPathBuffer);
      // A short form that does not fit is not used in part: a cut path would name
      // another folder. Only an absolute path of an existing folder is a home
      // folder; anything else leaves HomeDir unset, as for a missing folder.
      if (length > 0 && length < kShortPathBuffer && IsAbsoluteFolderPath(shortPath)) {
        g_homeDir = shortPath;
      }
    }
  }
  // Without a home folder there is nothing to join: a sub-path alone would name
  // a folder in the root of the current drive.
  if (g_homeDir.empty()) return std::string();
  return sub.empty() ? g_homeDir : JoinPath(g_homeDir, sub);
}

bool RecordedHomeFolderWide(std::wstring* folder) {
  std::wstring recorded;
  if (!RegReadWideString(HKEY_LOCAL_MACHINE, AppKeyPath("Application"), "home_path", &recorded)) {
    return false;
  }
  // As DropTrailingBackslashes: the backslash of a drive root stays.
  size_t keep = recorded.size();
  while (keep > 0 && (recorded[keep - 1] == L'\\' || recorded[keep - 1] == L'/') &&
         !(keep == 3 && recorded[1] == L':') && keep > 1) {
    --keep;
  }
  *folder = recorded.substr(0, keep);
  return true;
}

std::string HomeDirRefusal() {
  if (g_refusedHome.empty()) return std::string();
  return "Home folder refused, " + FolderCheckText(g_refusal) + ": home_path " + g_refusedHome;
}

void ResetHomeDirCache() {
  g_refusedHome.clear();
  g_refusal = FolderCheck::kAccepted;
  g_productName.clear();
  g_productId = 0;
  g_homeDir.clear();
}
