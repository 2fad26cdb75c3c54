// A program that never ends, for the tests of the bounds on external programs.
// It appends "started <process id> show:<n>" to the file named by QEL_HANG_LOG
// (else <own name>.log beside it; n is the show setting it was started with, -1
// for none), starts a copy of itself with the argument --child, which appends
// "child <process id> show:<n>" and starts nothing, and then sleeps for ever.
// Copied under the names of the programs it stands in for. With
// QEL_HANG_LEAVE=<its own file name> the first one ends with 0 once it has
// started the copy, which goes on: a program that leaves a process running.
// The first one goes on only once the copy has written its line (at most 10 s),
// so that a copy ended soon after is always in the log.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string LogPath(const std::string& self) {
  char custom[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableA("QEL_HANG_LOG", custom, MAX_PATH);
  if (length > 0 && length < MAX_PATH) return custom;
  return self.substr(0, self.rfind('.')) + ".log";
}

void Append(const std::string& log, const char* role) {
  FILE* file = fopen(log.c_str(), "a");
  if (!file) return;
  STARTUPINFOA startup = {};
  GetStartupInfoA(&startup);
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
  fprintf(file, "%s %lu show:%d\n", role, GetCurrentProcessId(), show);
  fclose(file);
}

// The event by which the copy with this process id says it has written its line.
std::string ChildStartedEvent(DWORD processId) {
  return "QelHangChildStarted" + std::to_string(processId);
}

}  // namespace

int main(int argc, char** argv) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string log = LogPath(self);
  const bool child = argc > 1 && strcmp(argv[argc - 1], "--child") == 0;
  Append(log, child ? "child" : "started");
  if (child) {
    HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE,
                                ChildStartedEvent(GetCurrentProcessId()).c_str());
    if (started != nullptr) {
      SetEvent(started);
      CloseHandle(started);
    }
  } else {
    std::string line = std::string("\"") + self + "\" --child";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (CreateProcessA(self, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                       nullptr, &startup, &info)) {
      HANDLE started =
          CreateEventA(nullptr, TRUE, FALSE, ChildStartedEvent(info.dwProcessId).c_str());
      ResumeThread(info.hThread);
      if (started != nullptr) {
        WaitForSingleObject(started, 10000);
        CloseHandle(started);
      }
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
    char leave[MAX_PATH] = {};
    const std::string name = std::string(self).substr(std::string(self).rfind('\\') + 1);
    if (GetEnvironmentVariableA("QEL_HANG_LEAVE", leave, MAX_PATH) > 0 &&
        lstrcmpiA(leave, name.c_str()) == 0) {
      return 0;
    }
  }
  for (;;) Sleep(INFINITE);
}
