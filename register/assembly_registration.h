// Registration of .NET assemblies for COM interop with the assembly registration
// tool of the .NET Framework 2.0, regasm.exe, started by its full path and
// waited for at most five seconds.
#pragma once

#include <string>

#include "framework/command_line.h"

// How long regasm is waited for.
constexpr unsigned long kAssemblyWaitMs = 5000;

// <Windows folder>\Microsoft.NET\Framework\v2.0.50727\regasm.exe; empty when the
// Windows folder cannot be read.
std::string AssemblyToolPath();

// Starts `commandLine` with `program` (a full path) and waits for it at most
// kAssemblyWaitMs. A program still running then is left running.
ProcessResult RunAndWait(const std::string& program, const std::string& commandLine);

// regasm "<tool>" /codebase "<path>"; true when regasm ended in time with exit 0.
bool RegisterAssembly(const std::string& path);
// regasm "<tool>" /unregister "<path>"; true when regasm ended in time with exit 0.
bool UnregisterAssembly(const std::string& path);
