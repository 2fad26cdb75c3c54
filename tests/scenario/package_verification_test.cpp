// Real runs of qel_inst.exe on packages that are not whole: a torn archive
// (with package.sha256 and without), a pass phrase that does not fit, a file
// package.sha256 lists that is missing or changed. Each stops before its first
// change, names the first bad file and why, and keeps the package as it was.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/command_line.h"
#include "settings/archive_settings.h"
#include "tests/support/box_watcher.h"
#include "tests/support/machine_state.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace sc = scenario;

namespace {

const char kResults[] = "C:\\Verify Results";

std::string StopText(const std::string& cause) {
  return "The KVR upgrade package cannot be used: " + cause +
         ". Please copy the whole package again and start it again. Installation will be "
         "terminated now.";
}

std::string IniValue(const std::string& path, const std::string& section, const std::string& key) {
  char value[4096] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", value, sizeof(value), path.c_str());
  return value;
}

// The checksum list as an administrator makes it, with the host's sha256sum
// over every file of the package folder.
void ListEveryFileWithSha256sum() {
  std::string output;
  ASSERT_EQ(RunUnixScript("cd " + ShellQuote(UnixPath(sc::PackageFolder())) +
                              " && sha256sum -- * > package.sha256.new && mv package.sha256.new package.sha256",
                          &output),
            0)
      << output;
}

// Keeps the first `percent` of a file, as a copy broken off does.
void Tear(const std::string& name, size_t percent) {
  const std::string bytes = ReadFileBytes(sc::PackagePath(name));
  ASSERT_FALSE(bytes.empty()) << name;
  ASSERT_TRUE(WriteFileBytes(sc::PackagePath(name), bytes.substr(0, bytes.size() * percent / 100)));
}

class PackageVerification : public ::testing::Test {
 protected:
  void SetUp() override { CleanUp(); }
  void TearDown() override { CleanUp(); }
  static void CleanUp() {
    sc::Reset();
    RemovePath(kResults);
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
  }
  // The package folder as the run found it: every file but the trace, which
  // the run writes there from its first step on.
  static std::map<std::string, std::string> PackageFiles() {
    std::map<std::string, std::string> files;
    for (const std::string& name : ListFolder(sc::PackageFolder())) {
      if (name != "qel_inst.trc") files[name] = ReadFileBytes(sc::PackagePath(name));
    }
    return files;
  }
  // What the run may change: the home folder, the Trilogy runtime's folders
  // and the application's registry keys. The run's start lines go to the
  // application's log before any check, as for every stop, so the log is left
  // out.
  static MachineState Machine() {
    MachineState state = TakeMachineState(
        {sc::kHomeLong, "C:\\Trilogy"},
        {{HKEY_LOCAL_MACHINE, "Software\\QelConfigurator"},
         {HKEY_CURRENT_USER, "Software\\QelConfigurator"},
         {HKEY_LOCAL_MACHINE, "Software\\Trilogy"}});
    for (auto it = state.files.begin(); it != state.files.end();) {
      it = it->first.find("\\debug\\app_log.") != std::string::npos ? state.files.erase(it) : ++it;
    }
    return state;
  }
};

struct DamageCase {
  const char* label;
  bool withChecksums;             // package.sha256 made before `damage`
  std::function<void()> damage;
  std::string cause;              // as the stop names it
  bool quiet = true;              // else the box is shown (and seen with a display)
};

TEST_F(PackageVerification, APackageThatIsNotWholeStopsTheRunBeforeItsFirstChange) {
  const DamageCase cases[] = {
      {"a torn lib.zip, with package.sha256", true, [] { Tear("lib.zip", 70); },
       "lib.zip is damaged or incomplete"},
      {"a torn lib.zip, without package.sha256", false, [] { Tear("lib.zip", 70); },
       "lib.zip is damaged or incomplete", false},
      {"another build's qel_inst.dat, without package.sha256", false,
       [] { ASSERT_TRUE(WriteArchiveSettings(sc::PackagePath("qel_inst.dat"), "another build's phrase")); },
       "the pass phrase of qel_inst.dat opens no archive"},
      {"another build's qel_inst.dat, with package.sha256", true,
       [] { ASSERT_TRUE(WriteArchiveSettings(sc::PackagePath("qel_inst.dat"), "another build's phrase")); },
       "the pass phrase of qel_inst.dat opens no archive", false},
      {"one archive made with another pass phrase", false,
       [] { sc::AddPackageFile("archive\\hostile\\wrongpass.zip", "scbkbone.zip"); },
       "scbkbone.zip does not open with the pass phrase of qel_inst.dat"},
      {"no qel_inst.dat", false, [] { DeleteFileA(sc::PackagePath("qel_inst.dat").c_str()); },
       "qel_inst.dat is missing"},
      {"a damaged qel_inst.dat", false,
       [] { WriteFileBytes(sc::PackagePath("qel_inst.dat"), std::string("\x01\x02garbage\0\xff", 12)); },
       "qel_inst.dat is damaged or incomplete"},
      {"a member whose data fails its CRC", false,
       [] { sc::AddPackageFile("archive\\hostile\\crc.zip", "support.zip"); },
       "support.zip is damaged or incomplete"},
      // Only the checksums tell these: a missing file at once, a digest that
      // differs after the unpack steps, whose work folders then go again.
      {"a listed archive missing", true, [] { DeleteFileA(sc::PackagePath("model.zip").c_str()); },
       "model.zip is missing"},
      {"a listed file changed", true,
       [] { WriteFileBytes(sc::PackagePath("package.tag"), "I|cfgapp.zip=9.9.9\r\n"); },
       "package.tag is damaged or incomplete"},
      {"a listed archive with a byte more at its end", true,
       [] { WriteFileBytes(sc::PackagePath("engsvr.zip"), ReadFileBytes(sc::PackagePath("engsvr.zip")) + "x"); },
       "engsvr.zip is damaged or incomplete", false},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.label);
    CleanUp();
    sc::LayOutMainInstallation();
    // Files each archive would replace, and the profile values of the sales channel.
    ASSERT_TRUE(WriteFileBytes("C:\\Trilogy\\Lib\\lib_payload.txt", "the installed lib file"));
    ASSERT_TRUE(WriteFileBytes(sc::HomePath("bin\\qel_data_payload.txt"), "the installed data file"));
    RegSetString(HKEY_CURRENT_USER, "Software\\QelConfigurator\\CfgApp\\Options", "SalesChannel", "Direct");
    sc::LayOutPackage();
    for (const std::string& name : sc::PackageArchiveNames()) sc::AddPackageFile("archive\\" + name);
    if (c.withChecksums) ListEveryFileWithSha256sum();
    c.damage();
    MakeFolders(kResults);
    const std::string result = std::string(kResults) + "\\result.ini";
    const MachineState before = Machine();
    const std::map<std::string, std::string> package = PackageFiles();

    sc::RunResult run = sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")) +
                                               (c.quiet ? " /quiet" : "") + " " +
                                               QuoteCommandArg("/result:" + result),
                                           "");

    const std::string text = StopText(c.cause);
    // A damaged package is no stop a retry mends: 1603 in a quiet run.
    EXPECT_EQ(run.exitCode, c.quiet ? 1603u : 1u) << run.out << run.err;
    if (c.quiet) {
      EXPECT_NE(run.err.find(text), std::string::npos) << run.err;
      EXPECT_TRUE(run.boxes.empty());
    } else if (HaveDisplay()) {
      EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{text});
    }
    const std::vector<std::string> trace = sc::TraceEntries();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace.back(), text);
    EXPECT_EQ(trace[trace.size() - 2].rfind("Package check: ", 0), 0u) << trace[trace.size() - 2];
    EXPECT_EQ(IniValue(result, "Result", "Outcome"), "stopped");
    EXPECT_EQ(IniValue(result, "Result", "StopReason"), text);
    EXPECT_EQ(MachineStateChanges(before, Machine()), std::vector<std::string>());
    EXPECT_EQ(PackageFiles(), package) << "every archive is kept as it was";
  }
}

}  // namespace
