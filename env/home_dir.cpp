#include "env/home_dir.h"

#include <windows.h>

#include <cctype>

#include "env/registry_path.h"
#include "framework/app_profile.h"

const ProductRow ProductTable[2] = {
    {1, "QEL", "c:\\qel"},
    {2, "Brantel", "c:\\Brancfg"},
};

namespace {
std::string g_productName;
int g_productId = 0;
std::string g_homeDir;
constexpr DWORD kShortPathBuffer = 256;
}  // namespace

std::string AppKeyPath(const std::string& name, const std::string& profile) {
  return "\\Software\\" + GetRegistryKeyName() + "\\" +
         (profile.empty() ? GetProfileName() : profile) + "\\" + name;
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
  const bool drive = path.size() >= 3 && isalpha(static_cast<unsigned char>(path[0])) &&
                     path[1] == ':' && path[2] == '\\';
  // \\server\share: a server and a share name, both not empty.
  bool unc = false;
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    size_t server = path.find('\\', 2);
    unc = server != std::string::npos && server > 2 && server + 1 < path.size() &&
          path[server + 1] != '\\';
  }
  if (!drive && !unc) return false;
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string GetHomeDir(const std::string& sub) {
  if (g_homeDir.empty()) {
    const ProductRow* row = FindProduct(GetProductId());
    // A product the table does not know has no default folder of ours: only the
    // recorded home folder counts, and without one there is no installation.
    std::string longPath = RegReadString(HKEY_LOCAL_MACHINE, AppKeyPath("Application"),
                                         "home_path", row ? row->defaultHome : "");
    if (!longPath.empty()) {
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
  std::string joined = g_homeDir;
  if (!sub.empty()) {
    if (sub[0] != '\\') joined += '\\';
    joined += sub;
  }
  return joined;
}

void ResetHomeDirCache() {
  g_productName.clear();
  g_productId = 0;
  g_homeDir.clear();
}
