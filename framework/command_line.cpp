#include "framework/command_line.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "framework/scoped_handles.h"
#include "framework/strings.h"

std::string QuoteCommandArg(const std::string& argument) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

namespace {

constexpr UINT kFolderBuffer = MAX_PATH + 1;

// The file in the folder that GetFolder gives, when it exists as a file.
template <typename GetFolder>
std::string ProgramIn(GetFolder getFolder, const std::string& fileName) {
  char folder[kFolderBuffer] = {};
  UINT length = getFolder(folder, kFolderBuffer - 1);
  if (length == 0 || length >= kFolderBuffer - 1) return std::string();
  std::string path = JoinPath(folder, fileName);
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::string();
  }
  return path;
}

}  // namespace

std::string SystemProgramPath(const std::string& fileName) {
  std::string path = ProgramIn(GetSystemDirectoryA, fileName);
  if (path.empty()) path = ProgramIn(GetWindowsDirectoryA, fileName);
  return path;
}

std::string SystemCommandLine(const std::string& fileName, const std::string& arguments,
                              std::string* program) {
  std::string path = SystemProgramPath(fileName);
  if (program != nullptr) *program = path;
  std::string line = QuoteCommandArg(path.empty() ? fileName : path);
  if (!arguments.empty()) line += " " + arguments;
  return line;
}

ProcessResult RunProcess(const std::string& program, const std::string& commandLine,
                         ProcessWait wait, unsigned long waitMs) {
  ProcessResult result;
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  fflush(stdout);
  if (!CreateProcessA(program.empty() ? nullptr : program.c_str(), buffer.data(), nullptr,
                      nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    return result;
  }
  result.started = true;
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  if (wait == ProcessWait::kNoWait) return result;
  DWORD waited = WaitForSingleObject(process.get(),
                                     wait == ProcessWait::kUntilEnd ? INFINITE : waitMs);
  if (waited == WAIT_OBJECT_0) {
    DWORD code = 0;
    result.ended = GetExitCodeProcess(process.get(), &code) != 0;
    result.exitCode = code;
  }
  return result;
}

bool RunSystemProgram(const std::string& fileName, const std::string& arguments) {
  std::string program;
  std::string line = SystemCommandLine(fileName, arguments, &program);
  if (program.empty()) return false;
  return RunProcess(program, line, ProcessWait::kUntilEnd).started;
}

bool RunCommandAndWait(const std::string& commandLine) {
  return RunProcess(std::string(), commandLine, ProcessWait::kUntilEnd).started;
}
