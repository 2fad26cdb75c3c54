#include "framework/run_options.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "framework/ansi_text.h"
#include "framework/paths.h"
#include "framework/strings.h"

namespace {

RunOptions g_options;

// The arguments after the program path, split as CommandLineToArgvW splits them.
std::vector<std::wstring> WideArgumentsOf(const std::wstring& commandLine) {
  std::vector<std::wstring> arguments;
  // CommandLineToArgvW answers an empty line with the program's own path.
  if (commandLine.empty()) return arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(commandLine.c_str(), &count);
  if (argv == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(argv[i]);
  LocalFree(argv);
  return arguments;
}

std::vector<std::string> ArgumentsOf(const std::string& commandLine) {
  std::vector<std::string> arguments;
  for (const std::wstring& argument : WideArgumentsOf(WideFromAnsi(commandLine))) {
    arguments.push_back(AnsiFromWide(argument));
  }
  return arguments;
}

// Splits "/name:value" or "/name=value" into the upper-case name and the value.
bool SplitSwitch(const std::string& argument, std::string* name, std::string* value, bool* hasValue) {
  if (argument.size() < 2 || argument[0] != '/') return false;
  // Only the first mark separates, so a value may hold further ones: "/log:C:\a.txt" splits at
  // index 4 into "LOG" and "C:\a.txt".
  size_t mark = argument.find_first_of(":=", 1);
  *hasValue = mark != std::string::npos;
  *name = ToUpperAscii(argument.substr(1, *hasValue ? mark - 1 : std::string::npos));
  *value = *hasValue ? argument.substr(mark + 1) : std::string();
  return true;
}

}  // namespace

ParsedRunOptions ParseRunOptions(const std::string& commandLine, const std::wstring& wideCommandLine) {
  ParsedRunOptions parsed;
  // The first wrong argument is the answer; every other one still takes effect,
  // so that a refused command line is still known to be quiet and to name its
  // result file.
  auto refuse = [&parsed](const std::string& argument, const std::string& why) {
    if (!parsed.valid) return;
    parsed.valid = false;
    parsed.error = "\"" + argument + "\": " + why;
  };
  // The program reads its arguments in the ANSI code page: one that code page
  // cannot hold would name another file than the one given, and is not taken.
  const std::vector<std::wstring> wideArguments = WideArgumentsOf(wideCommandLine);
  const std::vector<std::string> arguments = ArgumentsOf(commandLine);
  std::vector<bool> unheld(arguments.size(), false);
  for (size_t i = 0; i < wideArguments.size(); ++i) {
    if (AnsiHolds(wideArguments[i])) continue;
    refuse(AnsiFromWide(wideArguments[i]),
           Format("the ANSI code page (%u) of this program cannot hold its characters", GetACP()));
    // Split otherwise than the ANSI form (which the system never does): none is taken.
    if (wideArguments.size() != arguments.size()) unheld.assign(arguments.size(), true);
    if (i < unheld.size()) unheld[i] = true;
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (unheld[i]) continue;
    const std::string& argument = arguments[i];
    std::string name, value;
    bool hasValue = false;
    if (!SplitSwitch(argument, &name, &value, &hasValue)) {
      refuse(argument, "not a switch");
    } else if (name == "QUIET" || name == "Q" || name == "PLAN" || name == "?" || name == "HELP") {
      if (hasValue) {
        refuse(argument, "this switch takes no value");
      } else if (name == "QUIET" || name == "Q") {
        parsed.options.quiet = true;
      } else if (name == "PLAN") {
        parsed.options.plan = true;
      } else {
        parsed.options.help = true;
      }
    } else if (name == "PRICINGMODEL") {
      if (value != "1" && value != "2") {
        refuse(argument, "the pricing model is 1 or 2");
      } else {
        parsed.options.pricingModel = value[0] - '0';
      }
    } else if (name == "LOG" || name == "RESULT") {
      if (value.empty()) {
        refuse(argument, "a path is needed");
      } else {
        // A path that cannot be made whole is kept as given.
        const std::string full = FullPath(value);
        (name == "LOG" ? parsed.options.logPath : parsed.options.resultPath) = full.empty() ? value : full;
      }
    } else {
      refuse(argument, "unknown switch");
    }
  }
  return parsed;
}

std::string RunOptionsUsage() {
  return "Usage: qel_inst.exe [/quiet] [/plan] [/pricingmodel:N] [/log:PATH] [/result:PATH]\n"
         "       qel_inst.exe /?\n"
         "\n"
         "  /quiet, /q       No window: each message box is written to standard error\n"
         "                   and to the install trace and answered as its OK button.\n"
         "  /plan            Change nothing: print what a run would change, add,\n"
         "                   replace or remove, set in the registry and start, one\n"
         "                   line each, and \"Plan: N change(s), M program(s) to run\".\n"
         "  /pricingmodel:N  Where the run would ask for the pricing model, store N\n"
         "                   without asking: 1 NPL/GPL or 2 APL. 0 ALL is refused: it\n"
         "                   cannot be chosen on the indirect sales channel, which\n"
         "                   the run records.\n"
         "  /log:PATH        Write every entry of the install trace to PATH as well,\n"
         "                   as the run goes.\n"
         "  /result:PATH     Write the INI file PATH: \"Outcome=running\" when the run\n"
         "                   starts; at its end the outcome, exit code, stop reason or\n"
         "                   failures and deployment tags.\n"
         "                   The folder of each PATH must exist and be writable.\n"
         "  /?, /help        Show this text.\n"
         "\n"
         "Switches are matched without case and take their value after ':' or '='.\n"
         "Quote a PATH that holds blanks.\n"
         "Exit codes: 0 completed (a plan: made), 1 stopped before installing (or a wrong command\n"
         "line), 2 completed with failures (the package is kept). With /quiet, Windows\n"
         "Installer's codes: 0 completed, 3010 completed and a restart is needed,\n"
         "1618 stopped before installing, worth a retry later, 1639 a wrong command\n"
         "line, 1603 failed or stopped for good.\n";
}

// Gives a reference to the stored options, so a caller that keeps it sees the values of a later
// SetRunOptions.
const RunOptions& CurrentRunOptions() { return g_options; }

void SetRunOptions(const RunOptions& options) { g_options = options; }
