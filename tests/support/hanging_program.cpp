/*
 * Follows the processes of a test through a log file whose path they get from the environment. The
 * file is read anew on each call, so the ids, the waiting and the running check reflect what has
 * been written so far.
 */
#include "tests/support/hanging_program.h"

#include <cstdlib>

#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

std::string HangingProgram(const std::string& name) {
  return FixtureDir() + "\\hanging\\" + name;
}

HangLog::HangLog(const std::string& path) : path_(path), setting_("QEL_HANG_LOG", path) {
  DeleteFileA(path_.c_str());
}

HangLog::~HangLog() {
  for (DWORD id : Running()) {
    ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (process) {
      TerminateProcess(process.get(), 1);
      // TerminateProcess only starts the ending, so the process is waited for before the log is
      // deleted.
      WaitForSingleObject(process.get(), 5000);
    }
  }
  DeleteFileA(path_.c_str());
}

std::vector<std::string> HangLog::Lines() const { return SplitLines(ReadFileBytes(path_)); }

std::vector<DWORD> HangLog::ProcessIds() const {
  std::vector<DWORD> ids;
  for (const std::string& line : Lines()) {
    size_t blank = line.find(' ');
    // The id follows the first blank, so "x 1234" gives 1234; a line without a blank is skipped.
    if (blank != std::string::npos) ids.push_back(strtoul(line.c_str() + blank + 1, nullptr, 10));
  }
  return ids;
}

bool HangLog::WaitForProcesses(size_t count) const {
  for (int i = 0; i < 300; ++i) {
    if (ProcessIds().size() >= count) return true;
    Sleep(100);
  }
  return false;
}

std::vector<DWORD> HangLog::Running() const {
  std::vector<DWORD> running;
  for (DWORD id : ProcessIds()) {
    ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    // A process handle is signalled once its process has ended, so a zero wait that times out
    // means it still runs.
    if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) running.push_back(id);
  }
  return running;
}
