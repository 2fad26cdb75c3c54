#include "trace/console_report.h"

#include <cstdio>

#include "trace/install_trace.h"

void ConsoleLine(const std::string& text) {
  fputs(text.c_str(), stdout);
  fputc('\n', stdout);
}

void RunReported(const std::string& start, const std::function<void()>& action,
                 const std::string& end) {
  ConsoleLine(start);
  WriteTrace(start);
  action();
  WriteTrace(end);
  ConsoleLine(end);
}
