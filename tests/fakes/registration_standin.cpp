// Stand-in for the registration programs Wine lacks (regasm.exe, engsrv.exe,
// DUDudazuDod.exe), copied under each name. It appends one line
// "<own file name>: <raw command line>" and then "  arg: <argument>" per argument
// to the file named by QEL_REGISTRATION_LOG (else <own name>.log beside it), so
// that several programs can share one log in the order they ran. Controls, each
// naming the program it applies to:
//   QEL_STANDIN_SLOW=<file name>      sleeps QEL_STANDIN_SLOW_MS (default 6500)
//                                     first, then appends "<name>: done"
//   QEL_STANDIN_EXIT=<file name>=<n>  exits with n instead of 0
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Environment(const char* name) {
  char value[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::string(value) : std::string();
}

void Append(const std::string& log, const std::string& text) {
  FILE* file = fopen(log.c_str(), "a");
  if (!file) return;
  fputs(text.c_str(), file);
  fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  std::string name = path.substr(path.rfind('\\') + 1);
  std::string log = Environment("QEL_REGISTRATION_LOG");
  if (log.empty()) log = path.substr(0, path.rfind('.')) + ".log";

  std::string record = name + ": " + GetCommandLineA() + "\n";
  for (int i = 1; i < argc; ++i) record += std::string("  arg: ") + argv[i] + "\n";
  Append(log, record);

  if (lstrcmpiA(Environment("QEL_STANDIN_SLOW").c_str(), name.c_str()) == 0) {
    std::string ms = Environment("QEL_STANDIN_SLOW_MS");
    Sleep(ms.empty() ? 6500 : static_cast<DWORD>(atoi(ms.c_str())));
    Append(log, name + ": done\n");
  }
  std::string exit = Environment("QEL_STANDIN_EXIT");
  size_t equals = exit.rfind('=');
  if (equals != std::string::npos && lstrcmpiA(exit.substr(0, equals).c_str(), name.c_str()) == 0) {
    return atoi(exit.c_str() + equals + 1);
  }
  return 0;
}
