// The per-user settings a run registers, for the scenarios: the Active Setup
// component read back from the registry, and its command run in a profile as
// a user's logon would run it (tests/fakes/profile_stub_runner.cpp), in this
// Wine prefix or in a second one that stands for another user.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace user_settings {

struct Component {
  bool present = false;
  std::string displayName;  // the key's default value
  std::string stubPath;
  std::string version;
  DWORD isInstalled = 0xFFFFFFFF;
  std::string package;         // "<none>" when the value is not there
  std::string packageVersion;  // "<none>" when the value is not there
};

// The component's key as it stands now.
Component ReadComponent();

// What the runner reports: "exit N" for the command, then one line per value of
// HKCU\Software\QelConfigurator\CfgApp\Options ("SalesChannel=REG_SZ:Indirect
// Tier 2", "Pricing Model=REG_DWORD:1"), sorted. Empty, with *why, when the
// runner could not do its part.
struct Report {
  std::vector<std::string> lines;
  std::string why;
};

// Runs `command` through the runner in this Wine prefix: the profile's
// application key is removed first.
Report RunHere(const std::string& command);

// The same in the Wine prefix at the host path `prefix`, which is made first
// when it is not there (this takes a while), started by the host's wine; its
// server is waited for at the end.
Report RunInPrefix(const std::string& command, const std::string& prefix);

}  // namespace user_settings
