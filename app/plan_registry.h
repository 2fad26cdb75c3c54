// The registry as a run's plan sees it: every value read as it stands now,
// the values the run would set or delete kept aside in memory (nothing is
// written), and what merging a registry file with regedit would set, read with
// the package check's reader. Each change is told as the plan's line:
// "reg <key> <value>: <old> -> <new>", "reg + <key>" for a key made empty and
// "reg - <key>" for one deleted.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A value as the registry holds it: its type and its data as the Unicode
// functions give it (strings in UTF-16), or no value.
struct PlanRegValue {
  bool present = false;
  DWORD type = REG_NONE;
  std::string data;
};

// A REG_SZ value as RegWriteString and the profile write it from an ANSI text.
PlanRegValue PlanString(const std::string& text);
// A REG_DWORD value.
PlanRegValue PlanDword(DWORD value);

// How a line shows a value: a string in double quotes, "dword:0000000a",
// "hex:.." or "hex(N):.." for the others, "(none)" for no value.
std::string ShowRegValue(const PlanRegValue& value);

// The value `name` of root\subKey (subKey without a leading backslash; an
// empty name is the key's default value) as the run would find it at this
// point: what the plan set or deleted before, else what stands now.
PlanRegValue PlannedRegValue(HKEY root, const std::string& subKey, const std::string& name);

// Foresees a write: false when the value holds `value` already (nothing would
// change); otherwise the plan keeps it and *line gets "reg <shownKey> <name>:
// <old> -> <new>".
bool PlanRegWrite(HKEY root, const std::string& subKey, const std::string& shownKey,
                  const std::string& name, const PlanRegValue& value, std::string* line);

// The lines of what merging the registry file image `bytes` with regedit would
// change, in the file's order (none for a form regedit does not merge); each
// change is kept for the plan's later reads. Keys and names as the file writes
// them; the old form's lines set the default value of keys of
// HKEY_CLASSES_ROOT, as regedit reads that form.
std::vector<std::string> PlanRegFileMerge(const std::string& bytes);

// Forgets what the plan set and deleted.
void ResetPlanRegistry();
