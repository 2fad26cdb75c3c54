/*
 * Wraps the process calls so that a program ended at its time bound leaves a trace entry and a
 * recorded failure. The wrappers hand the result back as they got it; reporting a failed start is
 * a separate call, ReportNotStarted.
 */
#include "trace/program_runs.h"

#include "framework/strings.h"
#include "trace/run_failures.h"

namespace {

// The division drops the remainder: a bound of 90500 ms is reported as 90 s, one below 1000 ms as
// 0 s.
void ReportEndedAtBound(const std::string& commandLine, unsigned long boundMs) {
  TraceRunFailure(Format("%s did not finish within %lu s and was ended", commandLine.c_str(),
                         boundMs / 1000),
                  "ended at its bound: " + commandLine);
}

}  // namespace

ProcessResult RunBoundedProgram(const std::string& program, const std::string& commandLine,
                                unsigned long boundMs, ProcessWindow window) {
  ProcessResult result = RunProcess(program, commandLine, ProcessWait::kEndAtBound, boundMs, window);
  if (result.endedAtBound) ReportEndedAtBound(commandLine, boundMs);
  return result;
}

ProcessResult RunBoundedSystemProgram(const std::string& fileName, const std::string& arguments,
                                      unsigned long boundMs, std::string* commandLine) {
  // Filled even when the caller passes no commandLine, because the report needs the text.
  std::string line;
  ProcessResult result = RunSystemProgram(fileName, arguments, boundMs, &line);
  if (result.endedAtBound) ReportEndedAtBound(line, boundMs);
  if (commandLine != nullptr) *commandLine = line;
  return result;
}

void ReportNotStarted(const std::string& commandLine) {
  TraceRunFailure(Format("Could not start %s", commandLine.c_str()),
                  "could not start " + commandLine);
}

void EndBackgroundProgramsReported(unsigned long boundMs) {
  for (const std::string& commandLine : EndBackgroundPrograms(boundMs)) {
    ReportEndedAtBound(commandLine, boundMs);
  }
}
