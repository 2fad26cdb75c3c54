#include "register/assembly_registration.h"

#include <windows.h>

#include "framework/known_folders.h"
#include "framework/strings.h"
#include "register/com_registration.h"
#include "trace/program_runs.h"

namespace {

bool RunAssemblyTool(const std::string& option, const std::string& path) {
  const std::string tool = AssemblyToolPath();
  if (tool.empty()) return false;
  return RegistrationDone(
      RunAndWait(tool, QuoteCommandArg(tool) + " " + option + " " + QuoteCommandArg(path)));
}

}  // namespace

std::string AssemblyToolPath() {
  const std::string windows = WindowsFolder();
  if (windows.empty()) return std::string();
  return JoinPath(windows, "Microsoft.NET\\Framework\\v2.0.50727\\regasm.exe");
}

ProcessResult RunAndWait(const std::string& program, const std::string& commandLine) {
  return RunBoundedProgram(program, commandLine, kAssemblyBoundMs, ProcessWindow::kNoWindow);
}

bool RegisterAssembly(const std::string& path) { return RunAssemblyTool("/codebase", path); }

bool UnregisterAssembly(const std::string& path) { return RunAssemblyTool("/unregister", path); }
