// COM self-registration of one file: COM servers (DLL and OCX) through the
// system's regsvr32, servers that are programs through their own switches, and
// type libraries in process through the OLE automation functions. A
// registration counts as done only when it is known to have happened: the
// program ended within its time with exit code 0, or the type-library call
// succeeded.
#pragma once

#include <string>

#include "framework/command_line.h"
#include "framework/program_bounds.h"

// True when the program was started and ended within its bound with exit code 0.
// One still running at its bound (kRegistrationBoundMs) is ended with every
// process it started, named in the install trace and counted as a failure of
// the run; its registration counts as not done.
bool RegistrationDone(const ProcessResult& result);

enum class ServerAction { kRegister, kUnregister };

// regsvr32's arguments for `path`: "-s <path>" or "-u -s <path>", quoted.
std::string Regsvr32Arguments(const std::string& path, ServerAction action);

// Runs "<system folder>\regsvr32.exe -s <path>" (or "-u -s <path>"), the path
// quoted, and waits for it at most kRegistrationBoundMs. Nothing started when
// regsvr32 is not in the system folder. The command line goes to *commandLine
// when given.
ProcessResult RunRegsvr32(const std::string& path, ServerAction action,
                          std::string* commandLine = nullptr);

// regsvr32 on one COM server; true when the registration was done.
bool RegisterServer(const std::string& path);
bool UnregisterServer(const std::string& path);

// Runs the program at `path` by its full path with one switch ("/regserver",
// "/unreg", "-unregserver") and waits for it at most `boundMs`; true when done.
bool RunServerSwitch(const std::string& path, const std::string& switchText,
                     unsigned long boundMs = kRegistrationBoundMs);
// Its command line: the quoted path, a blank and the switch.
std::string ServerSwitchCommandLine(const std::string& path, const std::string& switchText);

// Loads the type library and registers it. Prints "Register file: <path>", or
// "ERROR: Cannot register file - <path>" when it cannot be loaded or registered
// (also for a path too long for the call).
bool RegisterTypeLibrary(const std::string& path);

// Loads the type library without registering it and removes its registration.
// Prints "ERROR: Cannot Unregister file - <path>" only when it cannot be loaded
// (or the path is too long); true when the registration was removed.
bool UnregisterTypeLibrary(const std::string& path);

// Whether the type library at `path` is registered now, with that file as its
// registered path (of its own version, language and kind).
bool TypeLibraryRegisteredAt(const std::string& path);

// The UTF-16 form of a path for the type-library calls: false when the path is
// empty, cannot be converted, or does not fit MAX_PATH characters with its
// terminator.
bool WidePathForTypeLibrary(const std::string& path, std::wstring* wide);
