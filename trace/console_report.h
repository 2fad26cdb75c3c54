// Console lines and the reporting pattern of the steps: one function prints a
// progress line, one wraps an action in its START and END lines.
#pragma once

#include <functional>
#include <string>

// Prints one progress line to the console.
void ConsoleLine(const std::string& text);

// The pattern around an external program or another long action: the start
// text printed then traced, the action run, the end text traced then printed.
void RunReported(const std::string& start, const std::function<void()>& action,
                 const std::string& end);
