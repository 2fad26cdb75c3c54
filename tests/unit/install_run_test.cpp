/*
 * Checks how the package folder is read from a command line, and how InstallRun ends when the
 * framework cannot start. The second test replaces the startup function, sends standard error to a
 * file and watches for message boxes, then puts the process back in order before it compares the
 * results.
 */
#include "app/install_run.h"

#include <io.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include "app/run_end.h"
#include "env/home_dir.h"
#include "framework/app_framework.h"
#include "tests/support/box_watcher.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

// The raw folder is the program path up to its last backslash, with an opening quote kept; the
// package folder drops that quote. An unquoted path ends at the first blank: C:\Upgrade
// Kit\qel_inst.exe is cut to C:\Upgrade, which leaves C:.
TEST(PackageDirOfCommandLine, FolderOfTheProgramPath) {
  struct Case {
    const char* commandLine;
    const char* raw;
    const char* packageDir;
  } cases[] = {
      {"C:\\Pkg\\qel_inst.exe", "C:\\Pkg", "C:\\Pkg"},
      {"\"C:\\Upgrade Kit\\qel_inst.exe\" /x", "\"C:\\Upgrade Kit", "C:\\Upgrade Kit"},
      {"\"C:\\Upgrade Kit\\qel_inst.exe\"", "\"C:\\Upgrade Kit", "C:\\Upgrade Kit"},
      {"C:\\Upgrade Kit\\qel_inst.exe", "C:", "C:"},
      {"C:\\Pkg\\qel_inst.exe C:\\other\\arg", "C:\\Pkg", "C:\\Pkg"},
      {"qel_inst.exe", "", ""},
      {"qel_inst", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RawFolderOfCommandLine(c.commandLine), c.raw) << c.commandLine;
    EXPECT_EQ(PackageDirOfCommandLine(c.commandLine), c.packageDir) << c.commandLine;
  }
}

bool FailingStartup(HMODULE, const char*) { return false; }

// The run's own stop path when the framework cannot start: standard error, the
// trace, the message box, exit code 1, and nothing of the run after it.
TEST(InstallRun, FrameworkStartupFailureStopsTheRun) {
  ScopedInstallation installation("C:\\Framework Failure");
  const std::string home = installation.Home();
  // The application's log is written below this folder and read back at the end.
  ASSERT_TRUE(MakeFolders(home + "\\debug"));
  std::string errFile = BinDir() + "\\framework_failure.err";
  // Flushed first, so that text already buffered does not land in the file.
  fflush(stderr);
  int saved = _dup(_fileno(stderr));
  FILE* redirected = freopen(errFile.c_str(), "w", stderr);
  ASSERT_NE(redirected, nullptr);

  FrameworkStartup previous = SetFrameworkStartup(FailingStartup);
  // Has to be watching before the run starts, as a message box holds up InstallRun until it is
  // closed.
  BoxWatcher watcher;
  int code = InstallRun();
  watcher.Stop();
  SetFrameworkStartup(previous);

  // Pushes the buffered message into the file before the descriptor is pointed back at the saved
  // one.
  fflush(stderr);
  _dup2(saved, _fileno(stderr));
  _close(saved);

  EXPECT_EQ(code, 1);
  EXPECT_EQ(RunStopCode(), &kStopFramework);
  EXPECT_EQ(ReadFileBytes(errFile), "Fatal Error: MFC initialization failed\r\n");
  std::string trace = ReadFileBytes(PackageDir + "\\qel_inst.trc");
  EXPECT_EQ(trace.find("Start qel_inst trace: "), 0u);
  EXPECT_NE(trace.find("\r\nFatal Error: MFC initialization failed\r\n------------------------\r\n"),
            std::string::npos);
  EXPECT_EQ(trace.find("Current Dir"), std::string::npos);
  EXPECT_EQ(trace.find("End Trace"), std::string::npos);
  ASSERT_EQ(watcher.Texts().size(), 1u);
  EXPECT_EQ(watcher.Texts()[0], "Fatal Error: MFC initialization failed");
  EXPECT_FALSE(watcher.Boxes()[0].hasIcon);
  // The line also reaches the installed application's log.
  std::string log = ReadFileBytes(home + "\\debug\\app_log.000");
  // The source line number between the two searched parts is left open, so it may change freely.
  EXPECT_NE(log.find("install_run.cpp ("), std::string::npos) << log;
  EXPECT_NE(log.find("): Fatal Error: MFC initialization failed\r\n"), std::string::npos) << log;
  DeleteFileA(errFile.c_str());
}

}  // namespace
