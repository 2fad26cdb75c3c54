#include "tests/support/machine_state.h"

#include <vector>

#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

namespace {

void AddKey(HKEY root, const std::string& label, const std::string& keyPath,
            std::map<std::string, std::string>* values) {
  ScopedRegKey key;
  if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) return;
  (*values)[label + "\\" + keyPath + "\\"] = std::string();
  std::vector<char> name(16384);
  std::vector<BYTE> data(1 << 20);
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueA(key.get(), i, name.data(), &nameLength, nullptr, &type, data.data(),
                      &dataLength) != ERROR_SUCCESS) {
      break;
    }
    (*values)[label + "\\" + keyPath + "\\\\" + std::string(name.data(), nameLength)] =
        std::to_string(type) + ":" + std::string(reinterpret_cast<char*>(data.data()), dataLength);
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumKeyExA(key.get(), i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    subkeys.emplace_back(name.data(), nameLength);
  }
  for (const std::string& subkey : subkeys) AddKey(root, label, keyPath + "\\" + subkey, values);
}

std::string RootLabel(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "HKLM";
  if (root == HKEY_CURRENT_USER) return "HKCU";
  return "HKEY";
}

}  // namespace

MachineState TakeMachineState(const std::vector<std::string>& folders,
                              const std::vector<RegistryPlace>& keys) {
  MachineState state;
  for (const std::string& folder : folders) {
    for (const std::string& relative : ListTree(folder)) {
      const std::string path = folder + "\\" + relative;
      state.files[path] = relative.back() == '\\' ? std::string() : ReadFileBytes(path);
    }
  }
  for (const RegistryPlace& place : keys) AddKey(place.root, RootLabel(place.root), place.keyPath, &state.values);
  return state;
}

std::vector<std::string> MachineStateChanges(const MachineState& before, const MachineState& after) {
  std::vector<std::string> changes;
  for (const auto* maps : {&before.files, &before.values}) {
    const auto& then = *maps;
    const auto& now = maps == &before.files ? after.files : after.values;
    for (const auto& [path, content] : then) {
      const auto found = now.find(path);
      if (found == now.end()) {
        changes.push_back("- " + path);
      } else if (found->second != content) {
        changes.push_back("~ " + path);
      }
    }
    for (const auto& [path, content] : now) {
      if (then.find(path) == then.end()) changes.push_back("+ " + path);
    }
  }
  return changes;
}
