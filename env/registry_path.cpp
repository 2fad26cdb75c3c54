#include "env/registry_path.h"

#include <vector>

#include "framework/scoped_handles.h"

namespace {

constexpr REGSAM kWriteAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

ScopedRegKey OpenKeyLevel(HKEY key, const std::string& segment, bool create) {
  ScopedRegKey sub;
  if (RegOpenKeyExA(key, segment.c_str(), 0, create ? kWriteAccess : KEY_READ,
                    sub.receive()) == ERROR_SUCCESS) {
    return sub;
  }
  if (create) {
    DWORD disposition = 0;
    if (RegCreateKeyExA(key, segment.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        kWriteAccess, nullptr, sub.receive(), &disposition) == ERROR_SUCCESS) {
      return sub;
    }
  }
  return ScopedRegKey();
}

bool ReadLeaf(HKEY key, const std::string& valueName, std::string& value) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return false;
  }
  if (type != REG_SZ) return false;
  // One more byte than stored, so that a value written without its terminating
  // zero is still read in full.
  std::vector<char> data(size + 1, '\0');
  DWORD got = size;
  if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS) {
    return false;
  }
  value = std::string(data.data());
  return true;
}

bool WriteLeaf(HKEY key, const std::string& valueName, const std::string& text) {
  return RegSetValueExA(key, valueName.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

bool RegistryWalk(HKEY key, const std::string& keyPath, const std::string& valueName,
                  std::string& value, bool create) {
  if (keyPath.empty() || keyPath[0] != '\\') {
    return create ? WriteLeaf(key, valueName, value) : ReadLeaf(key, valueName, value);
  }
  size_t next = keyPath.find('\\', 1);
  std::string segment = keyPath.substr(1, next == std::string::npos ? std::string::npos : next - 1);
  ScopedRegKey sub = OpenKeyLevel(key, segment, create);
  if (!sub) return false;
  std::string remaining = next == std::string::npos ? std::string() : keyPath.substr(next);
  return RegistryWalk(sub.get(), remaining, valueName, value, create);
}

std::string RegReadString(HKEY root, const std::string& keyPath, const std::string& valueName,
                          const std::string& defaultText) {
  std::string value = defaultText;
  std::string read = defaultText;
  if (RegistryWalk(root, keyPath, valueName, read, false)) value = read;
  return value;
}

bool RegWriteString(HKEY root, const std::string& keyPath, const std::string& valueName,
                    const std::string& text) {
  std::string value = text;
  return RegistryWalk(root, keyPath, valueName, value, true);
}
