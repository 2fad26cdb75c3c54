#include "framework/registry_value.h"

#include <cstring>
#include <vector>

#include "framework/ansi_text.h"

bool ReadStringValue(HKEY key, const std::string& name, std::string* text) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // One more byte than stored, so that a value written without its terminating
  // zero is still read in full.
  std::vector<char> data(size + 1, '\0');
  DWORD got = size;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &got) != ERROR_SUCCESS) {
    return false;
  }
  *text = std::string(data.data());
  return true;
}

bool ValueHolds(HKEY key, const std::string& name, DWORD type, const void* data, DWORD size) {
  DWORD heldType = 0;
  DWORD heldSize = 0;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &heldType, nullptr, &heldSize) != ERROR_SUCCESS ||
      heldType != type || heldSize != size) {
    return false;
  }
  std::vector<BYTE> held(size + 1);
  DWORD got = size;
  return RegQueryValueExA(key, name.c_str(), nullptr, &heldType, held.data(), &got) == ERROR_SUCCESS &&
         heldType == type && got == size && std::memcmp(held.data(), data, size) == 0;
}

bool ReadWideStringValue(HKEY key, const std::string& name, std::wstring* text) {
  const std::wstring wideName = WideFromAnsi(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
  DWORD got = size;
  if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &got) != ERROR_SUCCESS) {
    return false;
  }
  *text = std::wstring(data.data());
  return true;
}

bool WriteStringValue(HKEY key, const std::string& name, const std::string& text) {
  const DWORD size = static_cast<DWORD>(text.size() + 1);
  if (ValueHolds(key, name, REG_SZ, text.c_str(), size)) return true;
  return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}
