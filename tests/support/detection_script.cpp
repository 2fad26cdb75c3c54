#include "tests/support/detection_script.h"

#include <vector>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

namespace detection {

namespace {

// The block that follows the README's line introducing the JScript rule.
std::string ReadmeBlock() {
  const std::string readme = ReadFileBytes(FixtureDir() + "\\readme\\README.md");
  const size_t intro = readme.find("The same rule in JScript");
  if (intro == std::string::npos) return std::string();
  const size_t open = readme.find("```js\n", intro);
  if (open == std::string::npos) return std::string();
  const size_t start = open + 6;
  const size_t close = readme.find("\n```", start);
  if (close == std::string::npos) return std::string();
  return readme.substr(start, close + 1 - start);
}

std::string JsString(const std::string& text) {
  std::string literal = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') literal += '\\';
    literal += c;
  }
  return literal + "\"";
}

// Sets the value of the line "var <name> = ...;" in `script`; false when
// there is none.
bool SetVar(std::string* script, const std::string& name, const std::string& literal) {
  const std::string head = "var " + name + " = ";
  const size_t at = script->find(head);
  if (at == std::string::npos) return false;
  const size_t value = at + head.size();
  const size_t end = script->find(";", value);
  if (end == std::string::npos) return false;
  script->replace(value, end - value, literal);
  return true;
}

}  // namespace

std::string ScriptFor(const Rule& rule) {
  std::string script = ReadmeBlock();
  const std::pair<const char*, std::string> values[] = {
      {"section", JsString(rule.section)},
      {"item", JsString(rule.item)},
      {"tag", JsString(rule.tag)},
      {"withFile", rule.withFile ? "true" : "false"},
      {"packageName", JsString(rule.packageName)},
      {"packageVersion", JsString(rule.packageVersion)},
      {"resultPath", JsString(rule.resultPath)},
  };
  for (const auto& value : values) {
    if (!SetVar(&script, value.first, value.second)) return std::string();
  }
  return script;
}

Verdict Run(const Rule& rule, bool why) {
  Verdict verdict;
  const std::string script = ScriptFor(rule);
  if (script.empty()) return verdict;
  ScratchFolder folder;
  const std::string scriptPath = folder / "qel_detect.js";
  const std::string outPath = folder / "out.txt";
  if (!WriteFileBytes(scriptPath, script)) return verdict;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  ScopedHandle out(CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return verdict;
  std::string program;
  std::string commandLine =
      SystemCommandLine("cscript.exe", "//nologo " + QuoteCommandArg(scriptPath) + (why ? " why" : ""),
                        &program);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out.get();
  startup.hStdError = out.get();
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  if (program.empty() || !CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                         CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return verdict;
  }
  ScopedHandle thread(process.hThread);
  ScopedHandle child(process.hProcess);
  if (WaitForSingleObject(child.get(), 60000) != WAIT_OBJECT_0) {
    TerminateProcess(child.get(), 1);
    return verdict;
  }
  GetExitCodeProcess(child.get(), &verdict.exitCode);
  out.reset();
  verdict.out = ReadFileBytes(outPath);
  return verdict;
}

}  // namespace detection
