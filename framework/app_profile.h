// The application profile: per-user settings kept in the registry under
// HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section>, strings as
// REG_SZ and integers as REG_DWORD. Reads give the caller's default when the key
// or value is missing; writes create whatever is missing.
#pragma once

#include <string>
#include <vector>

// Switches the profile to the registry under the given key (for example the
// maker's or product's name).
void SetRegistryKey(const std::string& key);
// Replaces the profile name (the key below the registry key).
void SetProfileName(const std::string& name);

const std::string& GetRegistryKeyName();
const std::string& GetProfileName();

std::string ProfileGetString(const std::string& section, const std::string& entry,
                             const std::string& defaultValue);
bool ProfileWriteString(const std::string& section, const std::string& entry,
                        const std::string& value);
int ProfileGetInt(const std::string& section, const std::string& entry, int defaultValue);
bool ProfileWriteInt(const std::string& section, const std::string& entry, int value);

// One value this process wrote to the profile (the last one written for its
// section and entry).
struct ProfileWrite {
  std::string section;
  std::string entry;
  bool isInt = false;
  std::string text;  // a string value
  int number = 0;    // an integer value (REG_DWORD)
};

// Every value written to the profile since the start (or ResetProfileWrites),
// one per section and entry (compared without case), in the order first
// written, each with its last value. Only writes that succeeded count.
const std::vector<ProfileWrite>& ProfileWrites();
void ResetProfileWrites();
