#include "register/assembly_registration.h"

#include <windows.h>

#include "framework/known_folders.h"
#include "framework/paths.h"
#include "register/com_registration.h"
#include "trace/program_runs.h"

namespace {

bool RunAssemblyTool(const std::string& path, ServerAction action) {
  const std::string tool = AssemblyToolPath();
  if (tool.empty()) return false;
  return RegistrationDone(RunAndWait(tool, AssemblyCommandLine(path, action)));
}

}  // namespace

// Only composes the path; whether regasm.exe exists there is not checked.
std::string AssemblyToolPath() {
  const std::string windows = WindowsFolder();
  if (windows.empty()) return std::string();
  return JoinPath(windows, "Microsoft.NET\\Framework\\v2.0.50727\\regasm.exe");
}

ProcessResult RunAndWait(const std::string& program, const std::string& commandLine) {
  return RunBoundedProgram(program, commandLine, kAssemblyBoundMs, ProcessWindow::kNoWindow);
}

std::string AssemblyCommandLine(const std::string& path, ServerAction action) {
  const std::string tool = AssemblyToolPath();
  if (tool.empty()) return std::string();
  const char* option = action == ServerAction::kRegister ? "/codebase" : "/unregister";
  return QuoteCommandArg(tool) + " " + option + " " + QuoteCommandArg(path);
}

bool RegisterAssembly(const std::string& path) {
  return RunAssemblyTool(path, ServerAction::kRegister);
}

bool UnregisterAssembly(const std::string& path) {
  return RunAssemblyTool(path, ServerAction::kUnregister);
}
