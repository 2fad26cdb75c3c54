// Registration of .NET assemblies for COM interop with the assembly registration
// tool of the .NET Framework 2.0, regasm.exe, started by its full path without a
// window and waited for at most five seconds (kAssemblyWaitMs); one still running
// then goes on in the background, and the run ends it when it is still running
// kAssemblyBoundMs after its start.
#pragma once

#include <string>

#include "framework/command_line.h"
#include "framework/program_bounds.h"

// <Windows folder>\Microsoft.NET\Framework\v2.0.50727\regasm.exe; empty when the
// Windows folder cannot be read.
std::string AssemblyToolPath();

// Starts `commandLine` with `program` (a full path) without a window and waits
// for it at most kAssemblyWaitMs. A program still running then goes on in the
// background (RunProcess, kBackgroundAfter).
ProcessResult RunAndWait(const std::string& program, const std::string& commandLine);

// regasm "<tool>" /codebase "<path>"; true when regasm ended in time with exit 0.
bool RegisterAssembly(const std::string& path);
// regasm "<tool>" /unregister "<path>"; true when regasm ended in time with exit 0.
bool UnregisterAssembly(const std::string& path);
