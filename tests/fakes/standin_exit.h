// The exit code a stand-in answers with: QEL_STANDIN_EXIT=<file name>=<n> makes
// the stand-in of that file name (its own, matched without case) end with n;
// every other stand-in, and every one when the variable is not set, ends with 0.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

inline int StandinExitCode() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string path = self;
  const std::string name = path.substr(path.rfind('\\') + 1);
  char value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA("QEL_STANDIN_EXIT", value, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 0;
  const std::string setting = value;
  const size_t equals = setting.rfind('=');
  if (equals == std::string::npos || lstrcmpiA(setting.substr(0, equals).c_str(), name.c_str()) != 0) {
    return 0;
  }
  return atoi(setting.c_str() + equals + 1);
}
