// Stand-in for the application's price-list loader, qeldownload.exe. Appends one
// block per run to qeldownload.log beside it (or to the file named by
// QEL_STANDIN_LOG), one line each:
//   begin
//   program: <its own path>
//   command: <raw command line>
//   arg: <argument>                      (one line per argument)
//   cwd: <its current folder>
//   file: missing | not a zip | zip <member>,<member>,...   (its last argument)
//   end
// When QEL_STANDIN_DELAY_MS is set it waits that long before "end", so that a
// caller that does not wait for it shows as overlapping blocks. The log is
// opened for every line, never held. Exits with 0, or with the code
// QEL_STANDIN_EXIT chooses for qeldownload.exe (standin_exit.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fakes/standin_exit.h"
#include "ziplib/zip_reader.h"

namespace {

std::string g_log;

void LogLine(const std::string& line) {
  FILE* file = fopen(g_log.c_str(), "a");
  if (!file) return;
  fprintf(file, "%s\n", line.c_str());
  fclose(file);
}

std::string DescribeFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "missing";
  }
  ZipReader reader;
  if (reader.open(path) != DUNZIP_OK) return "not a zip";
  std::string members;
  ZipEntry entry;
  for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) {
    if (!members.empty()) members += ",";
    members += entry.name;
  }
  return "zip " + members;
}

}  // namespace

int main(int argc, char** argv) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  g_log = self;
  g_log = g_log.substr(0, g_log.rfind('.')) + ".log";
  char custom[MAX_PATH] = {};
  if (GetEnvironmentVariableA("QEL_STANDIN_LOG", custom, MAX_PATH) > 0) g_log = custom;

  LogLine("begin");
  LogLine(std::string("program: ") + self);
  LogLine(std::string("command: ") + GetCommandLineA());
  for (int i = 1; i < argc; ++i) LogLine(std::string("arg: ") + argv[i]);
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  LogLine(std::string("cwd: ") + cwd);
  LogLine("file: " + (argc > 1 ? DescribeFile(argv[argc - 1]) : std::string("none")));
  char delay[32] = {};
  if (GetEnvironmentVariableA("QEL_STANDIN_DELAY_MS", delay, sizeof(delay)) > 0) {
    Sleep(static_cast<DWORD>(strtoul(delay, nullptr, 10)));
  }
  LogLine("end");
  return StandinExitCode();
}
