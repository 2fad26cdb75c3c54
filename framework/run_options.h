// The program's switches, for runs started by deployment tools: read once from
// the program's own argument list (split as CommandLineToArgvW splits it) before
// anything else happens, then held for the run, where the message boxes, the
// pricing-model step and the end of the run read them.
#pragma once

#include <string>

struct RunOptions {
  bool quiet = false;     // /quiet, /q: no window; every box goes to standard error
  // /pricingmodel:N, 1 or 2; -1 when not given. 0 ("ALL") is refused: the run
  // records the indirect sales channel, which cannot choose it.
  int pricingModel = -1;
  std::string logPath;    // /log:PATH: where every trace entry is written as well
  std::string resultPath; // /result:PATH: the result file, at the start and the end
  // /plan: what a run would change, printed on standard output; nothing is
  // changed, nothing written outside the plan's work folder but /log and /result.
  bool plan = false;
  bool help = false;      // /?, /help
};

// What the parse found: the options, and the first argument that is not one.
// A refused command line still holds what its other arguments say (whether the
// run was to be quiet, its result file), so that its end can follow them.
struct ParsedRunOptions {
  bool valid = true;
  RunOptions options;
  std::string error;  // the wrong argument and why, when !valid
};

// Parses the arguments of `commandLine` (the program path first, then the
// arguments, as GetCommandLineA gives them). Switches are matched without case,
// take their value after ':' or '='; a switch given twice holds its last value.
// Relative paths are made absolute against the current folder.
// `wideCommandLine` is the same command line as the system holds it in Unicode
// (GetCommandLineW): an argument that the ANSI code page cannot hold exactly
// (lost as '?', or turned into a look-alike) is refused, since it would name
// another file than the one given, and is not taken. Empty: not compared.
ParsedRunOptions ParseRunOptions(const std::string& commandLine,
                                 const std::wstring& wideCommandLine = std::wstring());

// The usage text: the switches, what they do and the exit codes.
std::string RunOptionsUsage();

// The options of this run (all defaults until SetRunOptions).
const RunOptions& CurrentRunOptions();
void SetRunOptions(const RunOptions& options);
