// Real runs of qel_inst.exe ended half-way (TerminateProcess, as a shutdown or
// an administrator's tool ends them) and then started again: the files a run
// was replacing hold their old or their new bytes, whole; the next run removes
// what the ended one left (its temporary files beside the files it replaced,
// the unzip library's decrypted temporary files, its work folder) and leaves
// the installation as a run that was never ended does. A run ended so leaves
// its /log with the trace up to where it was ended and a /result that still
// says "running".
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/command_line.h"
#include "framework/strings.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

const char kCurrentDir[] = "C:\\run from here";
const char kLib[] = "C:\\Trilogy\\Lib";
const char kLogs[] = "C:\\Deploy Logs";
constexpr int kModelFiles = 2000;

std::string ModelName(int i) {
  char name[16];
  snprintf(name, sizeof(name), "m%04d.mdl", i);
  return name;
}

// The bytes make_killed.sh gives a file: its text line repeated to `size` bytes.
std::string Repeated(const std::string& line, size_t size) {
  std::string text;
  while (text.size() < size) text += line + "\n";
  text.resize(size);
  return text;
}

std::string NewModelBytes(int i) {
  return Repeated(ModelName(i) + " new model data of the killed-run fixtures", 4096);
}
std::string OldModelBytes(int i) { return ModelName(i) + " old model data\r\n"; }

// A name only the run's own temporary files have.
bool IsTemporaryName(const std::string& name) {
  return StartsWithNoCase(name, "~qel") || StartsWithNoCase(name, "~dz") ||
         name.find(".~old") != std::string::npos || name.find(".~OLD") != std::string::npos;
}

// Every file below `folder` by its path relative to `root`, with its bytes;
// temporary names and folders go to *temporary.
void Collect(const std::string& root, const std::string& folder,
             std::map<std::string, std::string>* files, std::vector<std::string>* temporary) {
  for (const std::string& name : ListFolder(folder)) {
    const std::string path = folder + "\\" + name;
    const std::string relative = path.substr(root.size() + 1);
    if (IsTemporaryName(name)) temporary->push_back(path);
    if (FolderExists(path)) {
      Collect(root, path, files, temporary);
    } else {
      (*files)[relative] = ReadFileBytes(path);
    }
  }
}

struct Installed {
  std::map<std::string, std::string> files;
  std::vector<std::string> temporary;
};

// The home folder and the Trilogy folders as a run leaves them. The application
// log and LocalTag.dat carry the time of the run, so they are left out.
Installed InstalledTree() {
  Installed tree;
  for (const char* root : {sc::kHomeLong, "C:\\Trilogy"}) {
    Collect(root, root, &tree.files, &tree.temporary);
  }
  for (auto it = tree.files.begin(); it != tree.files.end();) {
    const bool timed = StartsWithNoCase(it->first, "debug\\") ||
                       _stricmp(it->first.c_str(), "install\\LocalTag.dat") == 0;
    it = timed ? tree.files.erase(it) : std::next(it);
  }
  return tree;
}

bool AnyTemporaryIn(const std::string& folder) {
  for (const std::string& name : ListFolder(folder)) {
    if (IsTemporaryName(name)) return true;
  }
  return false;
}

class KilledRunScenario : public ::testing::Test {
 protected:
  void SetUp() override { sc::Reset(); }
  void TearDown() override {
    sc::Reset();
    RemovePath(kCurrentDir);
    RemovePath(kLogs);
  }
  // An installation whose model files and Lib data the package replaces.
  static void LayOut() {
    sc::Reset();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    sc::AddPackageFile("killed\\model.zip");
    sc::AddPackageFile("killed\\lib.zip");
    MakeFolders(sc::HomePath("config\\QRS"));
    for (int i = 0; i < kModelFiles; ++i) {
      WriteFileBytes(sc::HomePath("config\\QRS\\" + ModelName(i)), OldModelBytes(i));
    }
    WriteFileBytes(std::string(kLib) + "\\big.dat", Repeated("big.dat old runtime data", 1 << 20));
    WriteFileBytes(std::string(kLib) + "\\lib.ini", "[lib]\r\nstate=old\r\n");
    MakeFolders(kCurrentDir);
  }
  static sc::RunResult RunFromC() {
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")), kCurrentDir);
  }
};

TEST_F(KilledRunScenario, EndedHalfWayTheNextRunRemovesWhatWasLeftAndConverges) {
  LayOut();
  sc::RunResult clean = RunFromC();
  ASSERT_EQ(clean.exitCode, 0u) << clean.out;
  const Installed reference = InstalledTree();
  ASSERT_TRUE(reference.temporary.empty()) << reference.temporary[0];
  ASSERT_EQ(reference.files.at("config\\QRS\\m0000.mdl"), NewModelBytes(0));

  const std::string modelFolder = sc::HomePath("config\\QRS");
  struct KillPoint {
    const char* during;
    std::string folder;  // where the ended run's temporary files show
  };
  const KillPoint points[] = {
      {"the model unzip", modelFolder},
      {"the copy of a large runtime file", kLib},
  };
  for (const KillPoint& point : points) {
    SCOPED_TRACE(point.during);
    LayOut();
    sc::RunResult killed = sc::RunAndKillWhen([&] { return AnyTemporaryIn(point.folder); },
                                              kCurrentDir);
    ASSERT_TRUE(killed.killed) << "the run ended before " << point.during << "\n" << killed.out;

    // Each model file is old or new, whole; so are the Lib files.
    for (int i = 0; i < kModelFiles; ++i) {
      const std::string path = modelFolder + "\\" + ModelName(i);
      ASSERT_TRUE(FileExists(path)) << path;
      const std::string bytes = ReadFileBytes(path);
      ASSERT_TRUE(bytes == OldModelBytes(i) || bytes == NewModelBytes(i)) << path;
    }
    const std::string big = ReadFileBytes(std::string(kLib) + "\\big.dat");
    EXPECT_TRUE(big == Repeated("big.dat old runtime data", 1 << 20) ||
                big == Repeated("big.dat new runtime data of the killed-run fixtures",
                                96u << 20));
    const Installed left = InstalledTree();
    EXPECT_FALSE(left.temporary.empty()) << "nothing for the next run to remove";

    sc::RunResult again = RunFromC();
    EXPECT_EQ(again.exitCode, 0u) << again.out;
    const Installed after = InstalledTree();
    EXPECT_TRUE(after.temporary.empty()) << after.temporary[0];
    EXPECT_TRUE(after.files == reference.files) << "the tree differs from an uninterrupted run's";
    for (const auto& file : reference.files) {
      auto found = after.files.find(file.first);
      if (found == after.files.end()) {
        ADD_FAILURE() << "missing " << file.first;
      } else if (found->second != file.second) {
        ADD_FAILURE() << "other bytes in " << file.first;
      }
    }
    // The ended run's work folder, with the decrypted members it had unpacked, is gone.
    EXPECT_TRUE(ListFolder(sc::HomePath("Temp\\qel_inst")).empty());
    bool traced = false;
    for (const std::string& entry : sc::TraceEntries()) {
      if (entry.find("temporary file(s) of an earlier run in") != std::string::npos) traced = true;
    }
    EXPECT_TRUE(traced);
  }
}

// The time now as the result file gives it: UTC, ISO 8601, to the second.
std::string UtcNow() {
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  char text[32];
  snprintf(text, sizeof(text), "%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay,
           now.wHour, now.wMinute, now.wSecond);
  return text;
}

// Ended by a deployment tool's time-out during the model step: the /log holds
// the trace up to that step, and the result says the run was under way.
TEST_F(KilledRunScenario, EndedHalfWayItLeavesItsLogSoFarAndAResultThatSaysRunning) {
  LayOut();
  MakeFolders(kLogs);
  const std::string log = std::string(kLogs) + "\\qel inst.trc";
  const std::string result = std::string(kLogs) + "\\qel result.ini";
  WriteFileBytes(result, "[Result]\r\nOutcome=completed\r\nExitCode=0\r\n");  // an earlier run's
  const std::string switches = "/q /log:" + QuoteCommandArg(log) + " /result:" + QuoteCommandArg(result);
  const std::string before = UtcNow();
  sc::RunResult killed = sc::RunAndKillWhen([] { return AnyTemporaryIn(sc::HomePath("config\\QRS")); },
                                            kCurrentDir, switches);
  const std::string after = UtcNow();
  ASSERT_TRUE(killed.killed) << "the run ended before its model step\n" << killed.out << killed.err;

  // Entry by entry as the trace: the kill may fall between an entry's two writes.
  const std::vector<std::string> trace = sc::TraceEntries();
  const std::vector<std::string> copied = SplitTraceEntries(ReadFileBytes(log));
  ASSERT_FALSE(trace.empty());
  ASSERT_FALSE(copied.empty()) << "no trace copy at " << log;
  const std::vector<std::string> traceButLast(trace.begin(), trace.end() - 1);
  EXPECT_TRUE(copied == trace || copied == traceButLast)
      << copied.size() << " entries copied of " << trace.size();
  EXPECT_EQ(copied.front().rfind("Start qel_inst trace: ", 0), 0u) << copied.front();
  // The unpack steps before the model step are in it, and the model step's
  // start; the run's end is not.
  auto copiedStartingWith = [&copied](const std::string& start) {
    return std::any_of(copied.begin(), copied.end(),
                       [&start](const std::string& entry) { return entry.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(copiedStartingWith("Unzip Successful: " + sc::PackagePath("model.zip") + " to "));
  EXPECT_TRUE(copiedStartingWith("Unzip Successful: " + sc::PackagePath("lib.zip") + " to "));
  EXPECT_TRUE(copiedStartingWith("Get Model Directory for QRS.ZIP"));
  EXPECT_FALSE(copiedStartingWith("End Trace"));

  EXPECT_EQ(IniKeys(result, "Result"), (std::vector<std::string>{"Outcome", "PackageDir", "Started"}));
  EXPECT_EQ(IniValue(result, "Result", "Outcome"), "running");
  EXPECT_EQ(IniValue(result, "Result", "PackageDir"), sc::kPackageDir);
  const std::string started = IniValue(result, "Result", "Started");
  EXPECT_TRUE(before <= started && started <= after) << before << " " << started << " " << after;
  EXPECT_EQ(ListFolder(kLogs), (std::vector<std::string>{"qel inst.trc", "qel result.ini"}));

  // The next run replaces both with its own.
  sc::RunResult again = sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")) + " " + switches,
                                           kCurrentDir);
  EXPECT_EQ(again.exitCode, 0u) << again.out << again.err;
  EXPECT_EQ(IniValue(result, "Result", "Outcome"), "completed");
  EXPECT_EQ(ReadFileBytes(log), sc::TraceBytes());
}

}  // namespace
