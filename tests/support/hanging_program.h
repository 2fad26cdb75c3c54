// The hanging program of the bound tests (tests/fakes/hanging_program.cpp): where
// its copies are, and the log of one test, which names every process the copies
// started so that the test can tell whether they are gone.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"  // ScopedEnvironment

// build\fixtures\hanging\<name>: hanging.exe, regedit.exe, regsvr32.exe, engsrv.exe,
// and install_leaves.zip, whose vcredist_x86.exe leaves its copy running when
// QEL_HANG_LEAVE=vcredist_x86.exe.
std::string HangingProgram(const std::string& name);

// QEL_HANG_LOG points at a fresh file for the object's lifetime (inherited by
// every program the test starts). At its end every process the log names that
// still runs is ended, so that no failed test leaves one behind.
class HangLog {
 public:
  explicit HangLog(const std::string& path);
  ~HangLog();
  HangLog(const HangLog&) = delete;
  HangLog& operator=(const HangLog&) = delete;

  std::vector<std::string> Lines() const;
  // The process ids of the lines, in their order.
  std::vector<DWORD> ProcessIds() const;
  // Waits (at most 30 s) until the log names `count` processes.
  bool WaitForProcesses(size_t count) const;
  // The processes of the log that are still running.
  std::vector<DWORD> Running() const;

 private:
  std::string path_;
  ScopedEnvironment setting_;
};
