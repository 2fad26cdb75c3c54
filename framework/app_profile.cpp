#include "framework/app_profile.h"

#include <windows.h>

#include "framework/registry_value.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"

namespace {

std::string g_registryKey;
std::string g_profileName;
std::vector<ProfileWrite> g_writes;

void NoteWrite(const ProfileWrite& write) {
  for (ProfileWrite& known : g_writes) {
    if (EqualsNoCase(known.section, write.section) && EqualsNoCase(known.entry, write.entry)) {
      known = write;
      return;
    }
  }
  g_writes.push_back(write);
}

std::string SectionKeyPath(const std::string& section) {
  return JoinKeyPath({"Software", g_registryKey, g_profileName, section});
}

// The result of the registry call is not looked at here; callers test the returned key instead.
// Reads pass create as false, so looking up a setting leaves no empty key behind.
ScopedRegKey OpenSection(const std::string& section, bool create) {
  ScopedRegKey key;
  if (g_registryKey.empty() || g_profileName.empty()) return key;
  std::string path = SectionKeyPath(section);
  if (create) {
    RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_READ | KEY_WRITE, nullptr, key.receive(), nullptr);
  } else {
    RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.receive());
  }
  return key;
}

}  // namespace

void SetRegistryKey(const std::string& key) { g_registryKey = key; }
void SetProfileName(const std::string& name) { g_profileName = name; }
const std::string& GetRegistryKeyName() { return g_registryKey; }
const std::string& GetProfileName() { return g_profileName; }

std::string ProfileGetString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue) {
  ScopedRegKey key = OpenSection(section, false);
  // Set before the read, so that a section that does not exist gives the default.
  std::string value = defaultValue;
  if (key) ReadStringValue(key.get(), entry, &value);
  return value;
}

bool ProfileWriteString(const std::string& section, const std::string& entry,
                        const std::string& value) {
  ScopedRegKey key = OpenSection(section, true);
  if (!key || !WriteStringValue(key.get(), entry, value)) return false;
  NoteWrite({section, entry, false, value, 0});
  return true;
}

int ProfileGetInt(const std::string& section, const std::string& entry, int defaultValue) {
  ScopedRegKey key = OpenSection(section, false);
  if (!key) return defaultValue;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  // A value longer than four bytes makes the query fail with ERROR_MORE_DATA, and a value of
  // another type is turned down by the type check, so both give the default.
  if (RegQueryValueExA(key.get(), entry.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return defaultValue;
  }
  return static_cast<int>(value);
}

bool ProfileWriteInt(const std::string& section, const std::string& entry, int value) {
  ScopedRegKey key = OpenSection(section, true);
  if (!key) return false;
  DWORD data = static_cast<DWORD>(value);
  // A value that holds it already is not written again (see WriteStringValue).
  if (!ValueHolds(key.get(), entry, REG_DWORD, &data, sizeof(data)) &&
      RegSetValueExA(key.get(), entry.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                     sizeof(data)) != ERROR_SUCCESS) {
    return false;
  }
  NoteWrite({section, entry, true, std::string(), value});
  return true;
}

const std::vector<ProfileWrite>& ProfileWrites() { return g_writes; }
void ResetProfileWrites() { g_writes.clear(); }
