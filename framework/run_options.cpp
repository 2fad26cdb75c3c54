#include "framework/run_options.h"

#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "framework/strings.h"

namespace {

RunOptions g_options;

std::wstring WideFromAnsi(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string AnsiFromWide(const wchar_t* text) {
  int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], length, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(length) - 1);
  return narrow;
}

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
    arguments.push_back(AnsiFromWide(argument.c_str()));
  }
  return arguments;
}

// Whether the ANSI code page holds `text` exactly: no character is lost as the
// default character or stands in for a look-alike.
bool AnsiHolds(const std::wstring& text) {
  if (text.empty()) return true;
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0,
                                         nullptr, &usedDefault);
  if (length <= 1 || usedDefault) return false;
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, &narrow[0], length, nullptr,
                      &usedDefault);
  narrow.resize(static_cast<size_t>(length) - 1);
  return !usedDefault && WideFromAnsi(narrow) == text;
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2] = {};
  DWORD length = GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
  return length > 0 && length < sizeof(full) ? std::string(full, length) : path;
}

// Splits "/name:value" or "/name=value" into the upper-case name and the value.
bool SplitSwitch(const std::string& argument, std::string* name, std::string* value, bool* hasValue) {
  if (argument.size() < 2 || argument[0] != '/') return false;
  size_t mark = argument.find_first_of(":=", 1);
  *hasValue = mark != std::string::npos;
  *name = ToUpperAscii(argument.substr(1, *hasValue ? mark - 1 : std::string::npos));
  *value = *hasValue ? argument.substr(mark + 1) : std::string();
  return true;
}

}  // namespace

ParsedRunOptions ParseRunOptions(const std::string& commandLine, const std::wstring& wideCommandLine) {
  ParsedRunOptions parsed;
  // The program reads its arguments in the ANSI code page: one that code page
  // cannot hold would name another file than the one given.
  for (const std::wstring& argument : WideArgumentsOf(wideCommandLine)) {
    if (AnsiHolds(argument)) continue;
    parsed.valid = false;
    parsed.error = "\"" + AnsiFromWide(argument.c_str()) + "\": " +
                   Format("the ANSI code page (%u) of this program cannot hold its characters", GetACP());
    return parsed;
  }
  for (const std::string& argument : ArgumentsOf(commandLine)) {
    std::string name, value;
    bool hasValue = false;
    auto wrong = [&](const char* why) {
      parsed.valid = false;
      parsed.error = "\"" + argument + "\": " + why;
      return parsed;
    };
    if (!SplitSwitch(argument, &name, &value, &hasValue)) return wrong("not a switch");
    if (name == "QUIET" || name == "Q" || name == "PLAN" || name == "?" || name == "HELP") {
      if (hasValue) return wrong("this switch takes no value");
      if (name == "QUIET" || name == "Q") {
        parsed.options.quiet = true;
      } else if (name == "PLAN") {
        parsed.options.plan = true;
      } else {
        parsed.options.help = true;
      }
    } else if (name == "PRICINGMODEL") {
      if (value != "1" && value != "2") return wrong("the pricing model is 1 or 2");
      parsed.options.pricingModel = value[0] - '0';
    } else if (name == "LOG" || name == "RESULT") {
      if (value.empty()) return wrong("a path is needed");
      (name == "LOG" ? parsed.options.logPath : parsed.options.resultPath) = FullPath(value);
    } else {
      return wrong("unknown switch");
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
         "Exit codes: 0 completed (a plan: made), 1 stopped before installing, 2\n"
         "completed with failures (the package is kept).\n";
}

const RunOptions& CurrentRunOptions() { return g_options; }

void SetRunOptions(const RunOptions& options) { g_options = options; }
