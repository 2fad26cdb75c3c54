/*
 * Runs external programs under a time bound and turns each ProcessResult into trace entries and
 * recorded failures. The two RunBounded functions report a job problem and an end at the bound at
 * once; ReportProgramAnswer then takes the same result and adds what is still untold: no start, no
 * readable exit code, or what the code means. Two further functions report what is ended at the
 * close of the run. No state is kept here: failures and the restart flag live in
 * trace/run_failures.
 */
#include "trace/program_runs.h"

#include "framework/strings.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

namespace {

void ReportEndedAtBound(const std::string& commandLine, unsigned long boundMs) {
  // The integer division cuts the bound to whole seconds: 90500 ms is told as 90 s, and 900 ms as
  // 0 s.
  TraceRunFailure(Format("%s did not finish within %lu s and was ended", commandLine.c_str(),
                         boundMs / 1000),
                  "ended at its bound: " + commandLine);
}

// A job that does not hold everything the program starts.
void ReportJobHold(const std::string& commandLine, const ProcessResult& result) {
  if (!result.started) return;
  switch (result.job) {
    case JobHold::kWhole:
      return;
    case JobHold::kNotWithInstaller:
      WriteTrace(Format("Job limit refused (error %lu) for %s: what it starts is ended at its "
                        "bound and at the end of the run, but not if the installer itself is ended",
                        result.jobError, commandLine.c_str()));
      return;
    case JobHold::kProgramOnly:
      WriteTrace(Format("No job object (error %lu) for %s: only the program itself is ended at "
                        "its bound, not what it starts",
                        result.jobError, commandLine.c_str()));
      return;
  }
}

void ReportBounded(const std::string& commandLine, const ProcessResult& result,
                   unsigned long boundMs) {
  ReportJobHold(commandLine, result);
  if (result.endedAtBound) ReportEndedAtBound(commandLine, boundMs);
}

// An exit code that is worth a line of its own, and whether it means the work
// was done; null when the code is a failure without a reason of its own.
const char* MeaningOf(unsigned long exitCode, ExitCodes codes, bool* done, bool* restart) {
  *done = exitCode == 0;
  *restart = false;
  // Zero leaves here with *done true and no text, so plain success stays silent. Under kZeroOnly
  // even 3010 leaves here, as a failure without a reason.
  if (codes == ExitCodes::kZeroOnly || exitCode == 0) return nullptr;
  switch (exitCode) {
    case 3010:
      *done = *restart = true;
      return "the machine needs a restart to complete the installation";
    case 1641:
      *done = *restart = true;
      return "the installer has begun a restart of the machine";
    case 1618:
      // *done is still false, so this text ends the failure's trace entry.
      return "another installation is in progress";
    case 1638:
      // With kWindowsInstaller, 1638 stays a failure without a reason, as *done is still false.
      if (codes != ExitCodes::kRuntimeInstaller) return nullptr;
      *done = true;
      return "a newer version is installed already";
    default:
      return nullptr;
  }
}

}  // namespace

ProcessResult RunBoundedProgram(const std::string& program, const std::string& commandLine,
                                unsigned long boundMs, ProcessWindow window) {
  ProcessResult result = RunProcess(program, commandLine, ProcessWait::kEndAtBound, boundMs, window);
  ReportBounded(commandLine, result, boundMs);
  return result;
}

ProcessResult RunBoundedSystemProgram(const std::string& fileName, const std::string& arguments,
                                      unsigned long boundMs, std::string* commandLine) {
  // Filled even when the caller passes null for commandLine, because the report needs the text.
  std::string line;
  ProcessResult result = RunSystemProgram(fileName, arguments, boundMs, &line);
  ReportBounded(line, result, boundMs);
  if (commandLine != nullptr) *commandLine = line;
  return result;
}

void ReportNotStarted(const std::string& commandLine) {
  TraceRunFailure(Format("Could not start %s", commandLine.c_str()),
                  "could not start " + commandLine);
}

bool ReportProgramAnswer(const std::string& commandLine, const ProcessResult& result,
                         ExitCodes codes) {
  if (!result.started) {
    ReportNotStarted(commandLine);
    return false;
  }
  // ReportBounded has already traced and recorded this one; going on would count the same failure
  // twice.
  if (result.endedAtBound) return false;
  if (!result.ended) {
    TraceRunFailure(Format("%s ended; its exit code could not be read", commandLine.c_str()),
                    "no exit code: " + commandLine);
    return false;
  }
  bool done = false;
  bool restart = false;
  const char* meaning = MeaningOf(result.exitCode, codes, &done, &restart);
  std::string line = Format("%s ended with exit code %lu", commandLine.c_str(), result.exitCode);
  if (meaning != nullptr) line += std::string(": ") + meaning;
  if (!done) {
    TraceRunFailure(line, Format("exit code %lu: ", result.exitCode) + commandLine);
    return false;
  }
  // Exit code 0 has no text and prints nothing. 3010 and 1641 arrive with a text and also note the
  // restart; 1638 from the runtime installer has the text only.
  if (meaning != nullptr) ConsoleAndTrace(line);
  if (restart) RecordRestartNeeded();
  return true;
}

void EndBackgroundProgramsReported(unsigned long boundMs) {
  for (const std::string& commandLine : EndBackgroundPrograms(boundMs)) {
    ReportEndedAtBound(commandLine, boundMs);
  }
}

void EndProcessesLeftBehind() {
  for (const LeftProcess& left : EndLeftProcesses()) {
    // With no file name known, the process id and the command line still identify what was ended.
    const std::string image =
        left.image.empty() ? std::string("A program") : left.image;
    WriteTrace(Format("%s (process %lu), left running by %s, was ended at the end of the run",
                      image.c_str(), left.processId, left.leftBy.c_str()));
  }
}
