// The folders the installer finds its programs and libraries in: the system
// folder, the Windows folder and the folder of the running program. Each is
// asked of the system once per call; empty when the system cannot tell it.
#pragma once

#include <string>

// The system folder (GetSystemDirectory; a 32-bit program on 64-bit Windows is
// shown SysWOW64 under this name).
std::string SystemFolder();

// The Windows folder (GetWindowsDirectory).
std::string WindowsFolder();

// The full path of the running program.
std::string ProgramPath();

// The folder of the running program.
std::string ProgramFolder();
