// Runs a logon command of Active Setup (a StubPath) in the profile of the user
// whose Wine prefix it runs in, as that user's logon would run it, and reports
// what it wrote there. Started by the host's wine in a prefix of its own, for
// the test that the command writes the profile of whoever runs it.
//
//   profile_stub_runner COMMAND-FILE REPORT-FILE
//
// First removes HKCU\Software\QelConfigurator, then runs the command line the
// file holds (CreateProcess, at most 60 s), then writes to REPORT-FILE the
// command's exit code ("exit N") and each value of
// HKCU\Software\QelConfigurator\CfgApp\Options, one "name=REG_SZ:text" or
// "name=REG_DWORD:number" line each. Exit code 0 when it could do all of it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool ReadCommand(const char* path, std::string* command) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0) command->append(buffer, read);
  fclose(file);
  return !command->empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string command;
  if (!ReadCommand(argv[1], &command)) return 3;
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QelConfigurator");

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 4;
  }
  CloseHandle(process.hThread);
  DWORD exitCode = 0;
  const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  if (!ended) return 5;

  FILE* report = fopen(argv[2], "wb");
  if (report == nullptr) return 6;
  fprintf(report, "exit %lu\n", static_cast<unsigned long>(exitCode));
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\QelConfigurator\\CfgApp\\Options", 0, KEY_READ,
                    &key) == ERROR_SUCCESS) {
    for (DWORD index = 0;; ++index) {
      char name[256];
      DWORD nameLength = sizeof(name);
      BYTE data[1024];
      DWORD dataLength = sizeof(data) - 1;
      DWORD type = 0;
      if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength) !=
          ERROR_SUCCESS) {
        break;
      }
      if (type == REG_SZ) {
        data[dataLength] = 0;
        fprintf(report, "%s=REG_SZ:%s\n", name, reinterpret_cast<const char*>(data));
      } else if (type == REG_DWORD && dataLength == sizeof(DWORD)) {
        DWORD number = 0;
        memcpy(&number, data, sizeof(number));
        fprintf(report, "%s=REG_DWORD:%lu\n", name, static_cast<unsigned long>(number));
      } else {
        fprintf(report, "%s=type %lu\n", name, static_cast<unsigned long>(type));
      }
    }
    RegCloseKey(key);
  }
  return fclose(report) == 0 ? 0 : 7;
}
