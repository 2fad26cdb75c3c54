// Registration of .NET assemblies for COM interop with the assembly registration
// tool of the .NET Framework 2.0, regasm.exe, started by its full path without a
// window and waited for until it ends, at most kAssemblyBoundMs: a registration
// is judged by how the tool really ended, and an unregistration has ended before
// the new copy of the assembly is put in place.
#pragma once

#include <string>

#include "framework/command_line.h"
#include "framework/program_bounds.h"
#include "register/com_registration.h"

// <Windows folder>\Microsoft.NET\Framework\v2.0.50727\regasm.exe; empty when the
// Windows folder cannot be read.
std::string AssemblyToolPath();

// Starts `commandLine` with `program` (a full path) without a window and waits
// until it ends, at most kAssemblyBoundMs. One still running then is ended with
// every process it started, named in the install trace with its bound and
// counted as a failure of the run (RunBoundedProgram).
ProcessResult RunAndWait(const std::string& program, const std::string& commandLine);

// The command line of the tool for `path`: "<tool>" /codebase "<path>" to
// register, "<tool>" /unregister "<path>" to unregister; empty without a tool
// path.
std::string AssemblyCommandLine(const std::string& path, ServerAction action);

// regasm "<tool>" /codebase "<path>"; true when regasm ended within its bound
// with exit code 0.
bool RegisterAssembly(const std::string& path);
// regasm "<tool>" /unregister "<path>"; true when regasm ended within its bound
// with exit code 0. Either way regasm is no longer running when it returns.
bool UnregisterAssembly(const std::string& path);
