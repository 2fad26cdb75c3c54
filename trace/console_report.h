// Console output of the run and the reporting pattern of the steps: one writer
// that every console text goes through, progress lines, lines that go to the
// console and the install trace alike, and the START and END lines around an
// action.
#pragma once

#include <functional>
#include <string>

// Whether the run's progress (every text below) reaches the console; a plan
// prints its plan alone (the default: shown).
void SetConsoleProgressShown(bool shown);

// One line of the run's outcome for standard output (a plan's lines), shown
// whatever the progress setting.
void ConsoleOutcomeLine(const std::string& text);

// Writes `text` to the console as it is, without adding a line end. `showNow`
// pushes it out at once (a progress mark that must be seen before the work it
// marks is done); otherwise it goes out with the console's next flush.
void ConsoleWrite(const std::string& text, bool showNow = false);

// Prints one progress line to the console.
void ConsoleLine(const std::string& text);

// Prints one line and writes the same text to the install trace.
void ConsoleAndTrace(const std::string& text);

// A failure that the console shows as well: `line` printed and traced, then
// `what` recorded as a failure of the run.
void ConsoleRunFailure(const std::string& line, const std::string& what);

// The pattern around an external program or another long action: the start
// text printed then traced, the action run, the end text traced then printed.
void RunReported(const std::string& start, const std::function<void()>& action,
                 const std::string& end);
