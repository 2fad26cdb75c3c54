#include "env/registry_path.h"

#include "framework/registry_value.h"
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

}  // namespace

bool RegistryWalk(HKEY key, const std::string& keyPath, const std::string& valueName,
                  std::string& value, bool create) {
  // The walk ends when no path is left. A path without a leading backslash ends it as well, so
  // callers must start theirs with one.
  if (keyPath.empty() || keyPath[0] != '\\') {
    return create ? WriteStringValue(key, valueName, value)
                  : ReadStringValue(key, valueName, &value);
  }
  size_t next = keyPath.find('\\', 1);
  // For "\Software\Maker" the segment is "Software" and the remainder "\Maker", whose backslash
  // the next call needs.
  std::string segment = keyPath.substr(1, next == std::string::npos ? std::string::npos : next - 1);
  ScopedRegKey sub = OpenKeyLevel(key, segment, create);
  if (!sub) return false;
  std::string remaining = next == std::string::npos ? std::string() : keyPath.substr(next);
  return RegistryWalk(sub.get(), remaining, valueName, value, create);
}

bool RegReadWideString(HKEY root, const std::string& keyPath, const std::string& valueName,
                       std::wstring* text) {
  if (keyPath.empty() || keyPath[0] != '\\') return ReadWideStringValue(root, valueName, text);
  const size_t next = keyPath.find('\\', 1);
  ScopedRegKey sub = OpenKeyLevel(
      root, keyPath.substr(1, next == std::string::npos ? std::string::npos : next - 1), false);
  if (!sub) return false;
  return RegReadWideString(sub.get(), next == std::string::npos ? std::string() : keyPath.substr(next),
                           valueName, text);
}

std::string RegReadString(HKEY root, const std::string& keyPath, const std::string& valueName,
                          const std::string& defaultText) {
  std::string value = defaultText;
  // The walk fills a separate copy, so a failed read cannot disturb the default.
  std::string read = defaultText;
  if (RegistryWalk(root, keyPath, valueName, read, false)) value = read;
  return value;
}

bool RegWriteString(HKEY root, const std::string& keyPath, const std::string& valueName,
                    const std::string& text) {
  std::string value = text;
  return RegistryWalk(root, keyPath, valueName, value, true);
}
