/*
 * Sends console text through WriteOut to standard output; g_progressShown holds back progress text
 * but neither outcome lines nor the trace.
 */
#include "trace/console_report.h"

#include <cstdio>

#include "trace/install_trace.h"
#include "trace/run_failures.h"

namespace {

bool g_progressShown = true;

void WriteOut(const std::string& text, bool showNow) {
  fputs(text.c_str(), stdout);
  if (showNow) fflush(stdout);
}

}  // namespace

void SetConsoleProgressShown(bool shown) { g_progressShown = shown; }

void ConsoleOutcomeLine(const std::string& text) { WriteOut(text + "\n", false); }

void ConsoleWrite(const std::string& text, bool showNow) {
  if (g_progressShown) WriteOut(text, showNow);
}

void ConsoleLine(const std::string& text) { ConsoleWrite(text + "\n"); }

// With progress hidden the line is still traced.
void ConsoleAndTrace(const std::string& text) {
  ConsoleLine(text);
  WriteTrace(text);
}

void ConsoleRunFailure(const std::string& line, const std::string& what) {
  ConsoleAndTrace(line);
  RecordRunFailure(what);
}

// If the action throws, no end text appears in either place, since nothing here catches it.
void RunReported(const std::string& start, const std::function<void()>& action,
                 const std::string& end) {
  ConsoleAndTrace(start);
  action();
  WriteTrace(end);
  ConsoleLine(end);
}
