#include "framework/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/scoped_handles.h"
#include "tests/support/hanging_program.h"
#include "tests/support/test_env.h"

namespace {

// Far more than the short commands here need, so reaching it means that something hangs.
constexpr unsigned long kBound = 60000;

// Splits a line with the system's parser, so the quoting is judged by the rules Windows applies.
// Widening and narrowing character by character is correct for ASCII, which is what the test
// arguments use.
std::vector<std::string> SplitLikeWindows(const std::string& line) {
  std::wstring wide(line.begin(), line.end());
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::wstring w = argv[i];
    out.emplace_back(w.begin(), w.end());
  }
  // The array and its strings are one block, released by a single call once the strings have been
  // copied.
  LocalFree(argv);
  return out;
}

TEST(QuoteCommandArg, RoundTripsThroughCommandLineToArgvW) {
  const std::vector<std::string> cases = {
      "C:\\PROGRA~1\\QEL\\bin\\tqconfig.dll",
      "C:\\Qel Apps\\Temp\\qel00001.tmp\\msxml.msi",
      "C:\\dir with trailing backslash\\",
      "a\"quote",
      "back\\\\\"slashes before quote",
      "ends with two backslashes\\\\",
      "",
      "C:\\x & del c:\\*.* | echo %PATH%",
      "tab\there",
  };
  for (const std::string& arg : cases) {
    // The argument after the quoted one shows that nothing spills over. For "C:\dir with trailing
    // backslash\", a single backslash before the closing quote would escape that quote and draw
    // "next" into the same argument.
    std::vector<std::string> argv = SplitLikeWindows("prog.exe " + QuoteCommandArg(arg) + " next");
    // The empty string has to count as an argument too, so there are three parts in each case.
    ASSERT_EQ(argv.size(), 3u) << arg;
    EXPECT_EQ(argv[1], arg);
    EXPECT_EQ(argv[2], "next");
  }
}

TEST(QuoteCommandArg, AlwaysEnclosesInQuotes) {
  EXPECT_EQ(QuoteCommandArg("C:\\QEL\\x.reg"), "\"C:\\QEL\\x.reg\"");
  // The final backslash is doubled so that the closing quote still closes.
  EXPECT_EQ(QuoteCommandArg("C:\\a b\\"), "\"C:\\a b\\\\\"");
}

std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  GetSystemDirectoryA(folder, MAX_PATH);
  return folder;
}

std::string WindowsFolder() {
  char folder[MAX_PATH] = {};
  GetWindowsDirectoryA(folder, MAX_PATH);
  return folder;
}

TEST(SystemProgramPath, FindsTheProgramsTheInstallerStartsInTheSystemFolders) {
  // In the tests' 32-bit prefix regedit.exe lives in the Windows folder only.
  ASSERT_FALSE(FileExists(SystemFolder() + "\\regedit.exe"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"msiexec.exe", SystemFolder() + "\\msiexec.exe"},
      {"regsvr32.exe", SystemFolder() + "\\regsvr32.exe"},
      {"regedit.exe", WindowsFolder() + "\\regedit.exe"},
      {"cmd.exe", SystemFolder() + "\\cmd.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SystemProgramPath(c.first), c.second);
    // The expected path must also exist, or the lookup could agree with a wrong expectation.
    EXPECT_TRUE(FileExists(c.second)) << c.second;
  }
}

TEST(SystemCommandLine, StartsWithTheQuotedFullPath) {
  // Blanks and quotes in the package name make sure that the program's own quoting leaves the
  // arguments intact.
  const std::string package = "C:\\Qel Apps\\Temp\\qel00001.tmp\\a \"b\".msi";
  std::string program = "untouched";
  std::string line = SystemCommandLine("msiexec.exe", "/qb! /i " + QuoteCommandArg(package), &program);
  EXPECT_EQ(program, SystemFolder() + "\\msiexec.exe");
  // A search backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(line.rfind(QuoteCommandArg(program) + " /qb! /i ", 0), 0u) << line;
  EXPECT_EQ(SplitLikeWindows(line), (std::vector<std::string>{program, "/qb!", "/i", package}));
  // Without arguments: the quoted path alone; the program's path may be left out.
  EXPECT_EQ(SystemCommandLine("regedit.exe", "", nullptr),
            QuoteCommandArg(WindowsFolder() + "\\regedit.exe"));
}

// A copy of the stand-in under `name` in `folder`; the stand-in logs to
// <folder>\<name without .exe>.log when it runs.
std::string PlantStandIn(const std::string& folder, const std::string& name) {
  MakeFolders(folder);
  std::string path = folder + "\\" + name;
  CopyFileA((FixtureDir() + "\\standins\\vcredist_x86.exe").c_str(), path.c_str(), FALSE);
  return path;
}

std::string StandInLog(const std::string& folder, const std::string& name) {
  // For "cmd.exe" this gives cmd.log in the same folder.
  return folder + "\\" + name.substr(0, name.rfind('.')) + ".log";
}

// A folder of stand-ins made current and put first on PATH for the test.
class PlantedProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemovePath(kRoot);
    // Windows does not remove a folder that is some process's current one, so TearDown goes back
    // to the saved folder before it deletes the tree.
    GetCurrentDirectoryA(MAX_PATH, savedCurrent_);
    for (const char* folder : {kCurrent, kOnPath}) {
      for (const char* name : {"qelprobe.exe", "cmd.exe", "regsvr32.exe"}) PlantStandIn(folder, name);
    }
    SetCurrentDirectoryA(kCurrent);
  }
  void TearDown() override {
    SetCurrentDirectoryA(savedCurrent_);
    RemovePath(kRoot);
  }
  static bool AnyStandInRan() {
    for (const char* folder : {kCurrent, kOnPath}) {
      for (const char* name : {"qelprobe.exe", "cmd.exe", "regsvr32.exe"}) {
        if (FileExists(StandInLog(folder, name))) return true;
      }
    }
    return false;
  }
  static constexpr const char* kRoot = "C:\\Planted Programs";
  static constexpr const char* kCurrent = "C:\\Planted Programs\\current";
  static constexpr const char* kOnPath = "C:\\Planted Programs\\on path";
  char savedCurrent_[MAX_PATH] = {};
  ScopedEnvironment path_{"PATH", std::string(kOnPath) + ";" + GetEnvironment("PATH")};
};

TEST_F(PlantedProgramsTest, ProgramFoundOnlyInTheCurrentFolderOrOnPathIsNoSystemProgram) {
  // Makes sure that the trap works. With no buffer the call returns the length it needs, which is
  // nonzero only if the program was found.
  ASSERT_NE(SearchPathA(nullptr, "qelprobe.exe", nullptr, 0, nullptr, nullptr), 0u)
      << "the system's search would find it";
  EXPECT_EQ(SystemProgramPath("qelprobe.exe"), "");
  EXPECT_EQ(SystemProgramPath("qel no such program.exe"), "");
  std::string program = "untouched";
  // An unknown name is still quoted into the line, but the program path is emptied, and
  // RunSystemProgram then starts nothing.
  EXPECT_EQ(SystemCommandLine("qelprobe.exe", "/x", &program), "\"qelprobe.exe\" /x");
  EXPECT_EQ(program, "");
  EXPECT_FALSE(RunSystemProgram("qelprobe.exe", "/x", kBound).started);
  EXPECT_FALSE(RunSystemProgram("qel no such program.exe", "", kBound).started);
  EXPECT_FALSE(AnyStandInRan());
}

TEST_F(PlantedProgramsTest, SystemProgramRunsInPlaceOfTheCurrentFolderAndPathCopies) {
  std::string program;
  std::string line = SystemCommandLine("cmd.exe", "/c exit 7", &program);
  // Exit code 7 can come only from the real command interpreter.
  ProcessResult result = RunProcess(program, line, ProcessWait::kEndAtBound, kBound);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.ended);
  EXPECT_EQ(result.exitCode, 7u) << "a stand-in answers 0";
  const std::string server = std::string(kCurrent) + "\\missing.dll";
  // The library does not exist, so only the start is checked and not the outcome. The /s switch
  // keeps regsvr32 from showing a message box.
  EXPECT_TRUE(RunSystemProgram("regsvr32.exe", "/s " + QuoteCommandArg(server), kBound).started);
  EXPECT_FALSE(AnyStandInRan());
}

TEST(RunProcess, FindsACommandLineWithoutAProgramByTheSearchOrderAndReadsItsExitCode) {
  // The empty program name leaves the lookup to the system's search order, which finds the bare
  // "cmd.exe".
  ProcessResult result = RunProcess(std::string(), "cmd.exe /c exit 3", ProcessWait::kEndAtBound,
                                    kBound);
  EXPECT_TRUE(result.started);
  EXPECT_TRUE(result.ended);
  EXPECT_FALSE(result.endedAtBound);
  EXPECT_EQ(result.exitCode, 3u);
  result = RunProcess(std::string(), QuoteCommandArg("C:\\no such folder\\nothing.exe"),
                      ProcessWait::kEndAtBound, kBound);
  // A program that never started must not be reported as ended either.
  EXPECT_FALSE(result.started);
  EXPECT_FALSE(result.ended);
}

// The hanging program starts a copy of itself: both belong to the job of the run.
class ProgramBoundTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EndBackgroundPrograms(0);
    EndLeftProcesses();
  }
  static std::string Line() { return QuoteCommandArg(HangingProgram("hanging.exe")); }
  HangLog log_{"C:\\program bound test.log"};
};

TEST_F(ProgramBoundTest, ProgramStillRunningAtItsBoundIsEndedWithTheProgramItStarted) {
  ProcessResult result =
      RunProcess(HangingProgram("hanging.exe"), Line(), ProcessWait::kEndAtBound, 2000);
  EXPECT_TRUE(result.started);
  EXPECT_FALSE(result.ended);
  EXPECT_TRUE(result.endedAtBound);
  // Both processes must have logged their start first; otherwise the empty list of running ones
  // would prove nothing.
  ASSERT_EQ(log_.ProcessIds().size(), 2u) << "the program and the copy it started had started";
  // The copy was not started by RunProcess itself, so it ends here only because the whole job is
  // ended.
  EXPECT_EQ(log_.Running(), std::vector<DWORD>{});
  // Started hidden: the copy it started itself has no show setting.
  ASSERT_EQ(log_.Lines().size(), 2u);
  // The value 0 is SW_HIDE.
  EXPECT_NE(log_.Lines()[0].find(" show:0"), std::string::npos) << log_.Lines()[0];
}

TEST_F(ProgramBoundTest, ProgramLeftInTheBackgroundRunsOnUntilItsBoundAtTheEnd) {
  ProcessResult result =
      RunProcess(HangingProgram("hanging.exe"), Line(), ProcessWait::kBackgroundAfter, 500,
                 ProcessWindow::kNoWindow);
  EXPECT_TRUE(result.started);
  // Neither flag is set: the wait is over, but the program was left alone.
  EXPECT_FALSE(result.ended);
  EXPECT_FALSE(result.endedAtBound);
  ASSERT_TRUE(log_.WaitForProcesses(2));
  EXPECT_EQ(log_.Running().size(), 2u);
  // One that ends on its own in the background is waited for and not named.
  EXPECT_TRUE(RunProcess(std::string(), "cmd.exe /c exit 0", ProcessWait::kBackgroundAfter, 0)
                  .started);
  // The returned list holds the command lines of programs that had to be ended, so the one that
  // finished by itself is absent.
  EXPECT_EQ(EndBackgroundPrograms(4000), std::vector<std::string>{Line()});
  EXPECT_EQ(log_.Running(), std::vector<DWORD>{});
  EXPECT_EQ(EndBackgroundPrograms(4000), std::vector<std::string>{}) << "nothing left";
}

// The program ends at once with 0 and leaves the copy it started running: the
// copy goes on in the program's job, also after a wait in the background, until
// the end of the run ends it and names it with the program that left it.
TEST_F(ProgramBoundTest, WhatAProgramThatEndedLeftRunningGoesOnUntilTheEndOfTheRun) {
  ScopedEnvironment leave("QEL_HANG_LEAVE", "hanging.exe");
  for (ProcessWait wait : {ProcessWait::kEndAtBound, ProcessWait::kBackgroundAfter}) {
    const bool background = wait == ProcessWait::kBackgroundAfter;
    SCOPED_TRACE(background ? "waited for in the background" : "waited for");
    HangLog log("C:\\program left test.log");
    ProcessResult result = RunProcess(HangingProgram("hanging.exe"), Line(), wait,
                                      background ? 0 : kBound);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.job, JobHold::kWhole);
    if (background) {
      EXPECT_EQ(EndBackgroundPrograms(kBound), std::vector<std::string>{}) << "it ended by itself";
    } else {
      EXPECT_TRUE(result.ended);
      EXPECT_EQ(result.exitCode, 0u);
    }
    // A program that leaves nothing running keeps no job.
    EXPECT_TRUE(RunProcess(std::string(), "cmd.exe /c exit 0", ProcessWait::kEndAtBound, kBound)
                    .ended);
    ASSERT_TRUE(log.WaitForProcesses(2));
    const std::vector<DWORD> ids = log.ProcessIds();
    EXPECT_EQ(log.Running(), std::vector<DWORD>{ids[1]}) << "only the copy runs on";

    const std::vector<LeftProcess> left = EndLeftProcesses();

    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].processId, ids[1]);
    EXPECT_EQ(left[0].leftBy, Line());
    const std::string tail = "\\hanging.exe";
    EXPECT_TRUE(left[0].image.size() > tail.size() &&
                left[0].image.compare(left[0].image.size() - tail.size(), tail.size(), tail) == 0)
        << left[0].image;
    EXPECT_EQ(log.Running(), std::vector<DWORD>{});
    EXPECT_TRUE(EndLeftProcesses().empty()) << "no job is kept afterwards";
  }
}

TEST_F(ProgramBoundTest, ProgramHoldsNoHandleOfOurs) {
  // A pipe whose writing end could be inherited: once we close our end, only a
  // child that inherited it would keep the pipe from breaking.
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, &inheritable, 0));
  // The wrappers own both ends from here on, so a failed assertion below still closes them.
  ScopedHandle readEnd(reader);
  ScopedHandle writeEnd(writer);
  RunProcess(HangingProgram("hanging.exe"), Line(), ProcessWait::kBackgroundAfter, 0);
  // The children must be running before our writing end is closed, or there would be nobody who
  // could hold an inherited copy.
  ASSERT_TRUE(log_.WaitForProcesses(2));
  writeEnd.reset();
  DWORD available = 0;
  // With the last writing handle gone the call fails with ERROR_BROKEN_PIPE. If a child still held
  // one, it would succeed and report 0 bytes available.
  EXPECT_FALSE(PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

}  // namespace
