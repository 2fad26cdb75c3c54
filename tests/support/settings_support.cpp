/*
 * Writes the QelData.ini variants, reads and sets option values in the registry, and sets up an
 * installation in which settings steps run in-process. The set-up wraps a ScopedInstallation and
 * redirects PackageDir and the current folder below one root, so a step's trace and stray files
 * land in known places. LeftOnDisk then gathers those stray files, and an empty result means none
 * was found.
 */
#include "tests/support/settings_support.h"

#include <windows.h>

#include "archive/work_dirs.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/scoped_handles.h"
#include "settings/scrambled_ini.h"
#include "tests/support/test_env.h"

const char kOptionsKey[] = "Software\\QelConfigurator\\CfgApp\\Options";

namespace {

const char kRoot[] = "C:\\Settings Test";
const char kPackage[] = "C:\\Settings Test\\Package";
const char kCurrent[] = "C:\\Settings Test\\Current";

// Goes down depth first and records files only, so an empty folder leaves no entry.
void ListFiles(const std::string& folder, std::vector<std::string>& files) {
  for (const std::string& name : ListFolder(folder)) {
    std::string path = folder + "\\" + name;
    if (FolderExists(path)) {
      ListFiles(path, files);
    } else {
      files.push_back(path);
    }
  }
}

}  // namespace

bool WriteQelData(const std::string& path, QelData kind) {
  switch (kind) {
    case QelData::kMissing: return RemovePath(path);
    case QelData::kEnabled0: return WriteScrambledFile(path, "[APM]\r\nENABLED=0\r\n");
    case QelData::kEnabled1: return WriteScrambledFile(path, "[APM]\r\nENABLED=1\r\n");
    case QelData::kEmptyBody: return WriteFileBytes(path, std::string(4, '\0'));
    // The length is given explicitly because the literal begins with a NUL; without it the string
    // would be empty.
    case QelData::kShorterThanHeader: return WriteFileBytes(path, std::string("\0\0\1", 3));
  }
  return false;
}

const char* QelDataName(QelData kind) {
  switch (kind) {
    case QelData::kMissing: return "no QelData.ini";
    case QelData::kEnabled0: return "ENABLED=0";
    case QelData::kEnabled1: return "ENABLED=1";
    case QelData::kEmptyBody: return "empty body";
    case QelData::kShorterThanHeader: return "shorter than its header";
  }
  return "?";
}

int StoredPricingModel() {
  ScopedRegKey key;
  // A key that cannot be opened counts as an absent value, since nothing has been stored yet.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_READ, key.receive()) != ERROR_SUCCESS) {
    return -1;
  }
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  LONG status = RegQueryValueExA(key.get(), "Pricing Model", nullptr, &type,
                                 reinterpret_cast<BYTE*>(&value), &size);
  if (status == ERROR_FILE_NOT_FOUND) return -1;
  // The buffer holds four bytes, so a longer value fails with ERROR_MORE_DATA and also ends here:
  // the text "12345" takes six bytes with its NUL and gives -2.
  if (status != ERROR_SUCCESS || type != REG_DWORD) return -2;
  return static_cast<int>(value);
}

void SetStoredPricingModel(int model) {
  if (model == -1) {
    ScopedRegKey key;
    // Opened, not created, so that removing the value does not leave an empty Options key behind.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kOptionsKey, 0, KEY_SET_VALUE, key.receive()) ==
        ERROR_SUCCESS) {
      RegDeleteValueA(key.get(), "Pricing Model");
    }
    return;
  }
  DWORD value = static_cast<DWORD>(model);
  RegSetRaw(HKEY_CURRENT_USER, kOptionsKey, "Pricing Model", REG_DWORD, &value, sizeof(value));
}

void SetSalesChannelLogin(const std::string& login) {
  RegSetString(HKEY_CURRENT_USER, kOptionsKey, "SalesChannel_Login", login);
}

// The member is built first and resets the run's values, so PackageDir must be set afterwards, in
// the body.
ScopedSettingsInstallation::ScopedSettingsInstallation() : installation_(kRoot) {
  installation_.Make({"Qel Home\\bin", "Package", "Current"});
  PackageDir = kPackage;
  // Steps run with the package folder's neighbour as current folder, so that
  // whatever they leave "here" shows.
  SetCurrentDirectoryA(kCurrent);
}

// The body runs before installation_ is destroyed, so the work root is cleaned up before the test
// root goes and the run's values are reset.
ScopedSettingsInstallation::~ScopedSettingsInstallation() { CleanupWorkRoot(); }

std::string ScopedSettingsInstallation::DataPath() const {
  return GetHomeDir("\\bin\\QelData.ini");
}

std::string ScopedSettingsInstallation::TracePath() const {
  return std::string(kPackage) + "\\qel_inst.trc";
}

std::vector<std::string> ScopedSettingsInstallation::TraceEntries() const {
  return SplitTraceEntries(ReadFileBytes(TracePath()));
}

std::vector<std::string> ScopedSettingsInstallation::LeftOnDisk() const {
  std::vector<std::string> files;
  // With an empty WorkRoot the search pattern would be "\*", the root of the current drive, and
  // the walk would list the whole drive.
  if (!WorkRoot.empty()) ListFiles(WorkRoot, files);
  ListFiles(kCurrent, files);
  // The package folder is not walked, because the trace is expected there; just this one name is
  // looked for.
  std::string stray = std::string(kPackage) + "\\temp.dat";
  if (FileExists(stray)) files.push_back(stray);
  return files;
}
