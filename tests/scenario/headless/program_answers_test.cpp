// Real runs without a display (so that no window of msiexec's basic interface
// waits for a click) in which the programs the run starts answer: Wine's
// msiexec with real packages (one that installs, one that asks for a restart,
// one that cannot be installed), the VC runtime installer's stand-in and the
// price-list loader's stand-in with a chosen exit code. Each row: the run's
// exit code, the trace line with the command line and the code, RestartNeeded
// in the result file, whether the package is kept, and for msiexec the
// user-interface level it really ran with. Then a process that a program which
// ended left running, ended at the end of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "framework/command_line.h"
#include "tests/support/box_watcher.h"
#include "tests/support/deploy_support.h"
#include "tests/support/hanging_program.h"
#include "tests/support/run_output.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;
namespace fx = deploy_fixture;

namespace {

const char kResultDir[] = "C:\\program answers";

std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  GetSystemDirectoryA(folder, MAX_PATH);
  return folder;
}

std::string IniValue(const std::string& path, const std::string& key) {
  char value[4096] = {};
  GetPrivateProfileStringA("Result", key.c_str(), "<none>", value, sizeof(value), path.c_str());
  return value;
}

class ProgramAnswerScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HaveDisplay()) << "these runs need DISPLAY unset";
    Clean();
  }
  void TearDown() override { Clean(); }
  static void Clean() {
    sc::Reset();
    fx::ResetMachineState();
    RemovePath(kResultDir);
  }
  static std::string ResultPath() { return std::string(kResultDir) + "\\result.ini"; }
  // A main installation with the loader stand-in in its bin folder, and a
  // package holding `archive` (below build\fixtures) under `name`.
  static void LayOut(const std::string& archive, const std::string& name) {
    sc::LayOutMainInstallation();
    ASSERT_TRUE(CopyFileA((FixtureDir() + "\\standins\\qeldownload.exe").c_str(),
                          sc::HomePath("bin\\qeldownload.exe").c_str(), FALSE));
    sc::LayOutPackage();
    sc::AddPackageFile(archive, name);
    MakeFolders(kResultDir);
  }
  static sc::RunResult RunWith(bool quiet) {
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")) +
                                  (quiet ? " /q" : "") + " /result:" + QuoteCommandArg(ResultPath()),
                              "");
  }
};

enum class Program { kMsiexec, kVcRuntime, kLoader };

// The command line the run gave the program, as the trace names it.
std::string CommandLineOf(Program program, bool quiet) {
  switch (program) {
    case Program::kMsiexec:
      return QuoteCommandArg(SystemFolder() + "\\msiexec.exe") +
             (quiet ? " /qn /norestart" : " /qb!") + " /i " +
             QuoteCommandArg(sc::WorkDirOf("install.zip") + "\\msxml.msi");
    case Program::kVcRuntime:
      return QuoteCommandArg(sc::WorkDirOf("install.zip") + "\\vcredist_x86.exe") +
             (quiet ? " /q /norestart" : " /passive /norestart");
    case Program::kLoader:
      return "qeldownload.exe -I -Y " +
             QuoteCommandArg(sc::WorkDirOf("plist_data.zip") + "\\aplfull.zip");
  }
  return std::string();
}

TEST_F(ProgramAnswerScenario, EachAnswerOfAProgramGivesItsOutcome) {
  struct Case {
    const char* what;
    Program program;
    const char* archive;    // below build\fixtures
    bool quiet;
    DWORD answer;           // the program's exit code: the package's, or the stand-in's
    const char* meaning;    // what the trace says it means; null: nothing more
    DWORD exitCode;         // of the run
    bool restart;
    const char* ui;         // the interface level msiexec installed with; null: not installed
  };
  const char* const restart = "the machine needs a restart to complete the installation";
  const Case cases[] = {
      {"msiexec installs", Program::kMsiexec, "deploy\\install_msxml.zip", false, 0, nullptr, 0,
       false, "3"},
      {"msiexec installs, quiet", Program::kMsiexec, "deploy\\install_msxml.zip", true, 0, nullptr,
       0, false, "2"},
      {"msiexec cannot install", Program::kMsiexec, "deploy\\install_msxml_fails.zip", false, 1603,
       nullptr, 2, false, nullptr},
      // A quiet run ends with Windows Installer's codes: 1603 failed, 3010 a restart.
      {"msiexec cannot install, quiet", Program::kMsiexec, "deploy\\install_msxml_fails.zip", true,
       1603, nullptr, 1603, false, nullptr},
      {"msiexec asks for a restart, quiet", Program::kMsiexec, "deploy\\install_msxml_restart.zip",
       true, 3010, restart, 3010, true, "2"},
      {"runtime installer done", Program::kVcRuntime, "deploy\\install_vcredist.zip", false, 0,
       nullptr, 0, false, nullptr},
      {"runtime installer failed", Program::kVcRuntime, "deploy\\install_vcredist.zip", false, 1603,
       nullptr, 2, false, nullptr},
      {"runtime installer failed, quiet", Program::kVcRuntime, "deploy\\install_vcredist.zip", true,
       1603, nullptr, 1603, false, nullptr},
      {"runtime installer finds a newer version, quiet", Program::kVcRuntime,
       "deploy\\install_vcredist.zip", true, 1638, "a newer version is installed already", 0, false,
       nullptr},
      {"runtime installer asks for a restart, quiet", Program::kVcRuntime,
       "deploy\\install_vcredist.zip", true, 3010, restart, 3010, true, nullptr},
      {"runtime installer began a restart", Program::kVcRuntime, "deploy\\install_vcredist.zip",
       false, 1641, "the installer has begun a restart of the machine", 0, true, nullptr},
      {"runtime installer finds a newer version", Program::kVcRuntime,
       "deploy\\install_vcredist.zip", false, 1638, "a newer version is installed already", 0,
       false, nullptr},
      {"runtime installer finds another installation, quiet", Program::kVcRuntime,
       "deploy\\install_vcredist.zip", true, 1618, "another installation is in progress", 1603, false,
       nullptr},
      {"price-list loader failed", Program::kLoader, "components\\plist_apl.zip", false, 1,
       nullptr, 2, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clean();
    const char* name = c.program == Program::kLoader ? "plist_data.zip" : "install.zip";
    LayOut(c.archive, name);
    std::optional<ScopedEnvironment> standinExit;
    if (c.program != Program::kMsiexec) {
      const char* standin = c.program == Program::kLoader ? "qeldownload.exe" : "vcredist_x86.exe";
      standinExit.emplace("QEL_STANDIN_EXIT", std::string(standin) + "=" + std::to_string(c.answer));
    }

    sc::RunResult run = RunWith(c.quiet);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    const std::vector<std::string> trace = sc::TraceEntries();
    std::vector<std::string> answers;
    for (const std::string& entry : trace) {
      if (sc::Contains(entry, " ended with exit code ")) answers.push_back(entry);
    }
    const std::string line = CommandLineOf(c.program, c.quiet);
    std::vector<std::string> expected;
    if (c.answer != 0) {
      expected.push_back(line + " ended with exit code " + std::to_string(c.answer) +
                         (c.meaning ? std::string(": ") + c.meaning : std::string()));
    }
    EXPECT_EQ(answers, expected) << sc::TraceBytes();
    const bool failed = c.exitCode == 2 || c.exitCode == 1603;
    EXPECT_EQ(IniValue(ResultPath(), "RestartNeeded"), c.restart ? "1" : "0");
    EXPECT_EQ(IniValue(ResultPath(), "Failures"), failed ? "1" : "0");
    if (failed) {
      EXPECT_EQ(IniValue(ResultPath(), "Failure1"),
                "exit code " + std::to_string(c.answer) + ": " + line);
    }
    EXPECT_EQ(FileExists(sc::PackagePath(name)), failed);
    // A restart is only ever noted, never made: the run went on to its end.
    EXPECT_EQ(trace.back(), "End Trace");
    if (c.program == Program::kMsiexec) {
      const bool installed = c.ui != nullptr;
      EXPECT_EQ(RegValueExists(HKEY_LOCAL_MACHINE, fx::kPackagesKey, "msxml_ui"), installed);
      if (installed) {
        EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, fx::kPackagesKey, "msxml_ui"), c.ui);
      }
      // The package's own failure text follows msiexec's answer.
      EXPECT_EQ(sc::CountOf(trace, "Could not install MSXML component."), installed ? 0u : 1u);
      EXPECT_EQ(sc::Contains(run.out, "Could not install MSXML component.\r\n"), !installed)
          << run.out;
    }
  }
}

// The runtime installer's stand-in ends at once with 0 and leaves a copy of
// itself running, from the work folder: it is ended before the work folder goes,
// and the trace names it with the program that left it.
TEST_F(ProgramAnswerScenario, ProcessLeftRunningByAProgramThatEndedIsEndedAtTheEndOfTheRun) {
  HangLog hangs("C:\\program answers left.log");
  ScopedEnvironment leave("QEL_HANG_LEAVE", "vcredist_x86.exe");
  LayOut("hanging\\install_leaves.zip", "install.zip");

  sc::RunResult run = RunWith(false);

  EXPECT_EQ(run.exitCode, 0u) << run.out;
  const std::vector<DWORD> ids = hangs.ProcessIds();
  ASSERT_EQ(ids.size(), 2u) << "the installer and the copy it left had started";
  EXPECT_EQ(hangs.Running(), std::vector<DWORD>{});
  const std::string tail = " (process " + std::to_string(ids[1]) + "), left running by " +
                           CommandLineOf(Program::kVcRuntime, false) +
                           ", was ended at the end of the run";
  const std::vector<std::string> trace = sc::TraceEntries();
  const auto ended = std::find_if(trace.begin(), trace.end(), [&](const std::string& entry) {
    return entry.size() > tail.size() &&
           entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0;
  });
  ASSERT_NE(ended, trace.end()) << sc::TraceBytes();
  // Named by its program file (the system gives its long form).
  const std::string image = ended->substr(0, ended->size() - tail.size());
  EXPECT_TRUE(sc::StartsWith(image, "C:\\") && image.size() > 17 &&
              image.compare(image.size() - 17, 17, "\\vcredist_x86.exe") == 0)
      << *ended;
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const std::string& e) { return sc::Contains(e, "left running by"); }),
            1);
  // The work folder went with the run: nothing held it any more.
  EXPECT_FALSE(FolderExists(sc::WorkDirOf("install.zip")));
  EXPECT_EQ(IniValue(ResultPath(), "Failures"), "0");
}

}  // namespace
