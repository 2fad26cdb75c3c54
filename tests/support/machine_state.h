// What a run may change on the machine, taken before and after it so that a
// test can say it changed nothing (or name what it changed): every file and
// folder below some folders with its bytes, and every value below some
// registry keys with its type and data.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

struct RegistryPlace {
  HKEY root;
  std::string keyPath;  // without a leading backslash
};

struct MachineState {
  // "<folder>\<relative path>" -> bytes; a folder ends in '\' and has none.
  std::map<std::string, std::string> files;
  // "<root>\<key>\\<value name>" -> type and data; a key ends in '\' and has none.
  std::map<std::string, std::string> values;
};

// The state below `folders` and `keys`. A folder or key that is not there
// adds nothing.
MachineState TakeMachineState(const std::vector<std::string>& folders,
                              const std::vector<RegistryPlace>& keys);

// One line per path or value that differs between two states ("+ path", "~
// path", "- path"); empty when they are the same.
std::vector<std::string> MachineStateChanges(const MachineState& before, const MachineState& after);
