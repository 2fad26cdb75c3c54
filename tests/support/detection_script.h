// The README's detection script for the scenarios: its JScript block, taken
// from the README as the build copied it (fixtures\readme), its first lines
// set to an item, a tag and a package, run by the system's cscript against
// this machine's registry and a result file, as Configuration Manager or a
// startup script would run it.
#pragma once

#include <windows.h>

#include <string>

namespace detection {

// What the script's first lines name.
struct Rule {
  std::string section = "I_Data";
  std::string item;
  std::string tag;
  bool withFile = true;
  std::string packageName;
  std::string packageVersion;
  std::string resultPath;
};

struct Verdict {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;  // its standard output, line ends as written
};

// The README's script with its first lines set to `rule`; empty when the
// README holds no such block or a line to set is missing.
std::string ScriptFor(const Rule& rule);

// Runs ScriptFor(rule) with "cscript //nologo", with the argument "why" when
// `why` is set, and waits for it (at most a minute).
Verdict Run(const Rule& rule, bool why = false);

}  // namespace detection
