// Stand-in for an external program: appends its raw command line and each
// argument on a line of its own to <its own name>.log beside it (or to the file
// named by QEL_STANDIN_LOG), then exits with 0, or with the code QEL_STANDIN_EXIT
// chooses for its name (standin_exit.h).
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/fakes/standin_exit.h"

int main(int argc, char** argv) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string log = self;
  log = log.substr(0, log.rfind('.')) + ".log";
  char custom[MAX_PATH] = {};
  if (GetEnvironmentVariableA("QEL_STANDIN_LOG", custom, MAX_PATH) > 0) log = custom;
  FILE* file = fopen(log.c_str(), "a");
  if (file) {
    fprintf(file, "%s\n", GetCommandLineA());
    for (int i = 1; i < argc; ++i) fprintf(file, "%s\n", argv[i]);
    fclose(file);
  }
  return StandinExitCode();
}
