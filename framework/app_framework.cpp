/*
 * Starts the framework through a replaceable function and derives the program's name from its
 * module path. The default startup stores the module that ProgramBaseName asks for; until one is
 * stored, the process's own executable is used.
 */
#include "framework/app_framework.h"

namespace {
FrameworkStartup g_startup = DefaultFrameworkStartup;
HMODULE g_module = nullptr;
std::string g_commandLine;
}  // namespace

bool DefaultFrameworkStartup(HMODULE module, const char* commandLine) {
  if (module == nullptr) return false;
  g_module = module;
  g_commandLine = commandLine ? commandLine : "";
  return true;
}

bool FrameworkInitialize(HMODULE module, const char* commandLine) {
  return g_startup(module, commandLine);
}

FrameworkStartup SetFrameworkStartup(FrameworkStartup startup) {
  FrameworkStartup previous = g_startup;
  // Null brings the default back, so g_startup can always be called.
  g_startup = startup ? startup : DefaultFrameworkStartup;
  return previous;
}

std::string ProgramBaseName() {
  char path[MAX_PATH + 1] = {};
  GetModuleFileNameA(g_module ? g_module : GetModuleHandleA(nullptr), path, MAX_PATH);
  std::string name = path;
  size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Searched after the folder is cut off, so a dot in a folder name does no harm; "setup.v2.exe"
  // gives "setup.v2".
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string ApplicationTitle() { return ProgramBaseName(); }
