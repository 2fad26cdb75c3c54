// The package builder as the scenario tests run it: the build's qel_pack.exe,
// started in C:\ with a text on its standard input, its output collected.
#pragma once

#include <windows.h>

#include <string>

struct ToolRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string out;  // standard output and standard error
};

// Runs build\bin\qel_pack.exe with `arguments` in C:\, `input` on its standard
// input, and waits for it (at most four minutes).
ToolRun RunQelPack(const std::string& arguments, const std::string& input);
