#include "register/assembly_registration.h"

#include <windows.h>

#include "framework/strings.h"
#include "register/com_registration.h"

namespace {

bool RunAssemblyTool(const std::string& option, const std::string& path) {
  const std::string tool = AssemblyToolPath();
  if (tool.empty()) return false;
  return RegistrationDone(
      RunAndWait(tool, QuoteCommandArg(tool) + " " + option + " " + QuoteCommandArg(path)));
}

}  // namespace

std::string AssemblyToolPath() {
  char folder[MAX_PATH + 1] = {};
  UINT length = GetWindowsDirectoryA(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return JoinPath(folder, "Microsoft.NET\\Framework\\v2.0.50727\\regasm.exe");
}

ProcessResult RunAndWait(const std::string& program, const std::string& commandLine) {
  return RunProcess(program, commandLine, ProcessWait::kBackgroundAfter, kAssemblyWaitMs,
                    ProcessWindow::kNoWindow);
}

bool RegisterAssembly(const std::string& path) { return RunAssemblyTool("/codebase", path); }

bool UnregisterAssembly(const std::string& path) { return RunAssemblyTool("/unregister", path); }
