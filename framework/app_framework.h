// Start-up of the application framework: the module handle, the command line and
// the application's title, set once by FrameworkInitialize before the run uses
// message boxes or the profile.
#pragma once

#include <windows.h>

#include <string>

// The start-up routine the run calls. It answers whether the framework could be
// initialised. The real one needs the program's module handle.
using FrameworkStartup = bool (*)(HMODULE module, const char* commandLine);

// Initialises the framework through the current start-up routine.
bool FrameworkInitialize(HMODULE module, const char* commandLine);

// Replaces the start-up routine and returns the previous one (tests use this to
// make start-up fail).
FrameworkStartup SetFrameworkStartup(FrameworkStartup startup);

// The real start-up routine.
bool DefaultFrameworkStartup(HMODULE module, const char* commandLine);

// Title for message boxes: the program's base name without extension.
std::string ApplicationTitle();

// Base name of the running program without folder and extension ("qel_inst").
std::string ProgramBaseName();
