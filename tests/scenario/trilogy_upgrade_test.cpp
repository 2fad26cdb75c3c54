// Real runs of qel_inst.exe that upgrade the Trilogy runtime components from
// Info-ZIP archives: the six steps in their order with their console rows,
// their folders, unregistration before each copy, registration with Wine's
// regsvr32 and type-library functions, regasm and the components' own
// programs through stand-ins, and a second run over the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/deploy_support.h"
#include "tests/support/registration_support.h"
#include "tests/support/run_output.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;
namespace rf = registration_fixture;

namespace {

const char* const kSteps[] = {"DUDudazuDod", "EngSvr", "Lib", "SCBackbone", "SCDiagramServer",
                              "SCFormServer"};

// The machine without Trilogy keys and registrations, the main installation,
// and a package with the runtime archives of a fixture set.
class TrilogyUpgradeScenario : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    sc::Reset();
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
    rf::ResetRegistrations();
  }
  // The main installation, the package with the runtime archives of `set` and
  // the tag lines.
  static void LayOut(const std::string& set, const std::vector<std::string>& archives,
                     const std::string& tags) {
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    AddArchives(set, archives);
    WriteFileBytes(sc::PackagePath("package.tag"), tags);
  }
  static void AddArchives(const std::string& set, const std::vector<std::string>& archives) {
    for (const std::string& archive : archives) {
      sc::AddPackageFile("register\\" + set + "\\" + archive, archive);
    }
  }
  // A fixture placed where an earlier installation left it.
  static void PlaceOld(const std::string& fixture, const std::string& path) {
    MakeFolders(path.substr(0, path.rfind('\\')));
    CopyFileA(fixture.c_str(), path.c_str(), FALSE);
  }
};

// The base of the suites that make their runs once, in SetUpTestSuite, and
// leave what the runs did on the machine until TearDownTestSuite: the
// registration log and the regasm stand-in live as long as the suite.
class RuntimeUpgradeSuite : public TrilogyUpgradeScenario {
 protected:
  // Before the laying out: the log and a clean machine.
  static void BeginSuite() {
    log_ = std::make_unique<RegistrationLog>("C:\\trilogy_scenario.log");
    Clean();
  }
  // After the laying out, before the first run: the regasm stand-in, an empty
  // log and the listing of C:\Trilogy.
  static void BeforeFirstRun() {
    tool_ = std::make_unique<ScopedAssemblyTool>();
    log_->Clear();
    trilogyBefore_ = ListFolder("C:\\Trilogy");
  }
  static void TearDownTestSuite() {
    Clean();
    tool_.reset();
    log_.reset();
  }
  void SetUp() override { ASSERT_TRUE(oldServerRegistered_); }
  void TearDown() override {}

  static bool oldServerRegistered_;
  static std::unique_ptr<RegistrationLog> log_;
  static std::unique_ptr<ScopedAssemblyTool> tool_;
  static std::vector<std::string> trilogyBefore_;  // C:\Trilogy before the first run
};

bool RuntimeUpgradeSuite::oldServerRegistered_ = false;
std::unique_ptr<RegistrationLog> RuntimeUpgradeSuite::log_;
std::unique_ptr<ScopedAssemblyTool> RuntimeUpgradeSuite::tool_;
std::vector<std::string> RuntimeUpgradeSuite::trilogyBefore_;

// One run over an installation whose components are registered under folders
// with blanks, with a server that fails to register, a component folder that
// is missing (made by its step) and one that is missing and stays so. The run
// is made once for the suite; each test reads one part of what it left.
class MixedRuntimeUpgrade : public RuntimeUpgradeSuite {
 protected:
  static constexpr char kChain[] = "C:\\Trilogy\\Selling Chain";
  static constexpr char kLib[] = "C:\\Trilogy\\Selling Chain\\Lib";
  static constexpr char kBackbone[] = "C:\\Trilogy\\Selling Chain\\SCBackbone";
  static constexpr char kEngsvr[] = "C:\\Trilogy\\Selling Chain\\engsvr";
  static constexpr char kDud[] = "C:\\Trilogy\\Selling Chain\\dududazudod";
  static constexpr char kForm[] = "C:\\Trilogy\\Form Server";
  static constexpr char kDiagram[] = "C:\\Trilogy\\Diagram Server";

  static void SetUpTestSuite() {
    BeginSuite();
    RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\Selling Chain", "Version", "4.0");
    RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\Selling Chain\\4.0", "Dll Path", kLib);
    RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\Selling Chain\\4.0", "App Path", kBackbone);
    RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\SC FormServer", "Version", "3.5");
    RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\SC FormServer\\3.5", "App Path", kForm);
    RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\SC DiagramServer", "Version", "2.0");
    RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\SC DiagramServer\\2.0", "App Path",
                 kDiagram);
    for (const char* folder : {kLib, kEngsvr, kForm}) MakeFolders(folder);
    PlaceOld(rf::Path("server_old.dll"), Backbone("Backbone.dll"));
    PlaceOld(rf::Path("failing.dll"), Backbone("Failing.dll"));
    PlaceOld(rf::Standin("DUDudazuDod.exe"), Lib("DUDudazuDod.exe"));
    oldServerRegistered_ = rf::RegisterServerFixture(Backbone("Backbone.dll"));
    LayOut("runtime_mixed",
           {"engsvr.zip", "lib.zip", "scbkbone.zip", "scdgmsvr.zip", "scfrmsvr.zip", "sbwizsrv.zip"},
           "I|cfgapp.zip=5.2.0\r\nV|sbwiz32.dll=9.1\r\nW|Backbone.dll=2.0\r\n");
    BeforeFirstRun();
    chainAfter_ = ListFolder(kChain);
    chainAfter_.push_back("dududazudod");
    std::sort(chainAfter_.begin(), chainAfter_.end());

    run_ = sc::Run();

    logLines_ = log_->Lines();
    trace_ = sc::TraceEntries();
  }

  static std::string Lib(const std::string& name) { return std::string(kLib) + "\\" + name; }
  static std::string Backbone(const std::string& name) {
    return std::string(kBackbone) + "\\" + name;
  }
  static std::string Engsvr(const std::string& name) { return std::string(kEngsvr) + "\\" + name; }
  static std::string Dud(const std::string& name) { return std::string(kDud) + "\\" + name; }

  static std::vector<std::string> chainAfter_;
  static sc::RunResult run_;
  static std::vector<std::string> logLines_;
  static std::vector<std::string> trace_;
};

std::vector<std::string> MixedRuntimeUpgrade::chainAfter_;
sc::RunResult MixedRuntimeUpgrade::run_;
std::vector<std::string> MixedRuntimeUpgrade::logLines_;
std::vector<std::string> MixedRuntimeUpgrade::trace_;

// The failing server and the copy into a folder that is not there.
TEST_F(MixedRuntimeUpgrade, EndsWithFailuresForTheFailingServerAndTheMissingFolder) {
  EXPECT_EQ(run_.exitCode, 2u) << run_.out;
  EXPECT_EQ(sc::CountOf(trace_, "Failed to Register file: " + Backbone("Failing.dll")), 1u);
}

// The six steps in their order, each with a dot per archive member and the
// unregister lines between the dots; their START and END lines are console
// lines only.
TEST_F(MixedRuntimeUpgrade, SixStepsInOrderEachWithADotPerMemberAndItsUnregisterLines) {
  size_t at = 0;
  for (const char* step : kSteps) {
    size_t start = run_.out.find(std::string("START: Copying Trilogy ") + step + " files...", at);
    EXPECT_NE(start, std::string::npos) << step;
    at = start == std::string::npos ? at : start;
  }
  const struct {
    const char* step;
    std::vector<std::string> lines;  // besides the dots
    const char* dots;
  } rows[] = {
      {"DUDudazuDod", {}, "..\r\n"},
      {"EngSvr", {"Failed to Unregister file: " + Engsvr("Engine.ocx")}, "..\r\n"},
      {"Lib",
       {"ERROR: Cannot Unregister file - " + Lib("sbengine.tlb"),
        "Failed to Unregister file: " + Lib("sbengine.tlb")},
       "....\r\n"},
      {"SCBackbone", {}, "..\r\n"},
      {"SCDiagramServer", {}, ".\r\n"},
      {"SCFormServer", {}, ".\r\n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sc::RowWithout(sc::TrilogyStepRow(run_.out, row.step), row.lines), row.dots)
        << row.step;
  }
  for (const char* step : kSteps) {
    EXPECT_EQ(sc::CountOf(trace_, std::string("START: Copying Trilogy ") + step + " files..."), 0u);
    EXPECT_EQ(sc::CountOf(trace_, std::string("END: Copying Trilogy ") + step + " files..."), 0u);
  }
}

// Queue order: byte-wise, so Lib and SCBackbone before dududazudod and engsvr;
// FormServer.dll was new to its folder and is not registered.
TEST_F(MixedRuntimeUpgrade, RegistrationPassGoesInByteWiseOrderAndSkipsFilesNewToTheirFolder) {
  EXPECT_EQ(sc::RegistrationPassLines(run_.out),
            (std::vector<std::string>{"Register file: " + Lib("DUDudazuDod.exe"),
                                      "Register file: " + Lib("ZEDadid.dll"),
                                      "Register file: " + Lib("sbengine.tlb"),
                                      "Register file: " + Lib("sbengine.tlb"),
                                      "Register file: " + Lib("sbwiz32.dll"),
                                      "Register file: " + Backbone("Backbone.dll"),
                                      "Failed to Register file: " + Backbone("Failing.dll"),
                                      "Register file: " + Dud("DUDudazuDod.exe"),
                                      "Register file: " + Engsvr("Engine.ocx"),
                                      "Register file: " + Engsvr("engsrv.exe")}))
      << run_.out;
  EXPECT_EQ(sc::CountOf(logLines_, "DllRegisterServer new " + std::string(kForm) +
                                       "\\FormServer.dll key:absent"),
            0u);
}

// Registered for real, under the paths with blanks.
TEST_F(MixedRuntimeUpgrade, ServersAndTypeLibraryAreRegisteredUnderThePathsWithBlanks) {
  EXPECT_EQ(rf::ServerPath(rf::kServerClsid), Backbone("Backbone.dll"));
  EXPECT_EQ(rf::ServerPath(rf::kControlClsid), Engsvr("Engine.ocx"));
  EXPECT_EQ(rf::ServerPath(rf::kWizardClsid), Lib("sbwiz32.dll"));
  EXPECT_EQ(rf::ServerPath(rf::kFailingClsid), "<no key>");
  EXPECT_EQ(rf::TypeLibPath(), Lib("sbengine.tlb"));
}

// The old copy was unregistered, its key gone, before the new one registered;
// the assembly and the components' programs went through their own commands,
// once each.
TEST_F(MixedRuntimeUpgrade, OldCopiesAreUnregisteredBeforeTheNewOnesRegisterOnceEach) {
  const size_t unregistered =
      sc::IndexOf(logLines_, "DllUnregisterServer old " + Backbone("Backbone.dll") + " key:present");
  const size_t registered =
      sc::IndexOf(logLines_, "DllRegisterServer new " + Backbone("Backbone.dll") + " key:absent");
  EXPECT_LT(unregistered, registered) << ::testing::PrintToString(logLines_);
  EXPECT_LT(registered, logLines_.size()) << ::testing::PrintToString(logLines_);
  const std::string regasm = "regasm.exe: \"" + tool_->path() + "\" ";
  for (const std::string& line : std::vector<std::string>{
           regasm + "/unregister \"" + Lib("ZEDadid.dll") + "\"",
           regasm + "/codebase \"" + Lib("ZEDadid.dll") + "\"", "  arg: /codebase",
           "DUDudazuDod.exe: \"" + Lib("DUDudazuDod.exe") + "\" -unregserver",
           "DUDudazuDod.exe: \"" + Lib("DUDudazuDod.exe") + "\" /regserver",
           "DUDudazuDod.exe: \"" + Dud("DUDudazuDod.exe") + "\" /regserver",
           "engsrv.exe: \"" + Engsvr("engsrv.exe") + "\" /regserver"}) {
    EXPECT_EQ(sc::CountOf(logLines_, line), 1u) << line << "\n"
                                                << ::testing::PrintToString(logLines_);
  }
}

// Only the DUDudazuDod folder is made; the missing diagram-server folder stays
// missing and its copy is reported.
TEST_F(MixedRuntimeUpgrade, OnlyTheComponentFolderOfItsOwnStepIsMadeAndAMissingOneIsReported) {
  EXPECT_EQ(ListFolder(kDud), (std::vector<std::string>{"DUDudazuDod.exe", "readme.txt"}));
  EXPECT_FALSE(FolderExists(kDiagram));
  EXPECT_EQ(ListFolder("C:\\Trilogy"), trilogyBefore_);
  EXPECT_EQ(ListFolder(kChain), chainAfter_);
  const std::string failedCopy = " to " + std::string(kDiagram) + "\\diagram.ini";
  EXPECT_EQ(std::count_if(trace_.begin(), trace_.end(), [&](const std::string& entry) {
              return sc::StartsWith(entry, "Could not copy ") && entry.size() > failedCopy.size() &&
                     entry.compare(entry.size() - failedCopy.size(), failedCopy.size(),
                                   failedCopy) == 0;
            }), 1);
  EXPECT_EQ(sc::CountStartingWith(trace_, "Before copy "), 4u);
}

TEST_F(MixedRuntimeUpgrade, TaggedRuntimeFilesAreRecordedWithTheirStamps) {
  EXPECT_EQ(sc::DeployRecord("V_Data", "sbwiz32.dll").substr(0, 4), "9.1-");
  EXPECT_EQ(sc::DeployRecord("W_Data", "Backbone.dll").substr(0, 4), "2.0-");
}

// Two runs of the same package over the runtime's default folders, the second
// over what the first installed. Made once for the suite.
class RepeatedRuntimeUpgrade : public RuntimeUpgradeSuite {
 protected:
  static void SetUpTestSuite() {
    BeginSuite();
    for (const char* folder : {"C:\\Trilogy\\Lib", "C:\\Trilogy\\SCBackbone", "C:\\Trilogy\\engsvr"}) {
      MakeFolders(folder);
    }
    PlaceOld(rf::Path("server_old.dll"), "C:\\Trilogy\\SCBackbone\\Backbone.dll");
    oldServerRegistered_ = rf::RegisterServerFixture("C:\\Trilogy\\SCBackbone\\Backbone.dll");
    const std::vector<std::string> archives = {"lib.zip", "engsvr.zip", "scbkbone.zip"};
    LayOut("runtime_clean", archives, "I|cfgapp.zip=5.2.0\r\n");
    BeforeFirstRun();
    first_ = sc::Run();
    firstLog_ = log_->Lines();
    // A clean run deletes the package's archives: the second run gets them again.
    AddArchives("runtime_clean", archives);
    log_->Clear();
    second_ = sc::Run();
    secondLog_ = log_->Lines();
  }
  // Both runs must have completed for what they left to mean anything.
  void SetUp() override {
    RuntimeUpgradeSuite::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(first_.exitCode, 0u) << first_.out;
    ASSERT_EQ(second_.exitCode, 0u) << second_.out;
  }

  static sc::RunResult first_;
  static sc::RunResult second_;
  static std::vector<std::string> firstLog_;
  static std::vector<std::string> secondLog_;
};

sc::RunResult RepeatedRuntimeUpgrade::first_;
sc::RunResult RepeatedRuntimeUpgrade::second_;
std::vector<std::string> RepeatedRuntimeUpgrade::firstLog_;
std::vector<std::string> RepeatedRuntimeUpgrade::secondLog_;

TEST_F(RepeatedRuntimeUpgrade, BothRunsRegisterTheSameFilesInTheSameOrder) {
  const std::vector<std::string> pass = {"Register file: C:\\Trilogy\\Lib\\ZEDadid.dll",
                                         "Register file: C:\\Trilogy\\Lib\\sbengine.tlb",
                                         "Register file: C:\\Trilogy\\Lib\\sbengine.tlb",
                                         "Register file: C:\\Trilogy\\Lib\\sbwiz32.dll",
                                         "Register file: C:\\Trilogy\\SCBackbone\\Backbone.dll",
                                         "Register file: C:\\Trilogy\\engsvr\\Engine.ocx",
                                         "Register file: C:\\Trilogy\\engsvr\\engsrv.exe"};
  EXPECT_EQ(sc::RegistrationPassLines(first_.out), pass) << first_.out;
  EXPECT_EQ(sc::RegistrationPassLines(second_.out), pass) << second_.out;
}

// What the first run registered, the second unregisters first: the first run
// finds only the old server registered.
TEST_F(RepeatedRuntimeUpgrade, SecondRunUnregistersWhatTheFirstRegistered) {
  EXPECT_LT(sc::IndexOf(firstLog_,
                        "DllUnregisterServer old C:\\Trilogy\\SCBackbone\\Backbone.dll key:present"),
            sc::IndexOf(firstLog_,
                        "DllRegisterServer new C:\\Trilogy\\SCBackbone\\Backbone.dll key:absent"));
  const struct {
    const sc::RunResult& run;
    const char* step;
    std::vector<std::string> lines;  // besides the dots
    const char* dots;
  } rows[] = {
      {first_, "EngSvr", {"Failed to Unregister file: C:\\Trilogy\\engsvr\\Engine.ocx"}, "..\r\n"},
      {second_, "EngSvr", {"Unregister file: C:\\Trilogy\\engsvr\\Engine.ocx"}, "..\r\n"},
      {second_, "Lib", {"Unregister file: C:\\Trilogy\\Lib\\sbengine.tlb"}, "...\r\n"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sc::RowWithout(sc::TrilogyStepRow(row.run.out, row.step), row.lines), row.dots)
        << row.step << (&row.run == &first_ ? " of the first run" : " of the second run");
  }
  EXPECT_EQ(sc::TrilogyStepRow(second_.out, "DUDudazuDod"), "\r\n");
}

// In the second run each file is unregistered once, before it is registered
// again once.
TEST_F(RepeatedRuntimeUpgrade, SecondRunUndoesEachRegistrationOnceBeforeRedoingIt) {
  const std::vector<std::string>& log = secondLog_;
  struct Pair {
    std::string undo;
    std::string redo;
  };
  const std::string regasm = "regasm.exe: \"" + tool_->path() + "\" ";
  for (const Pair& pair : {
           Pair{"DllUnregisterServer new C:\\Trilogy\\SCBackbone\\Backbone.dll key:present",
                "DllRegisterServer new C:\\Trilogy\\SCBackbone\\Backbone.dll key:absent"},
           Pair{"DllUnregisterServer new C:\\Trilogy\\engsvr\\Engine.ocx key:present",
                "DllRegisterServer new C:\\Trilogy\\engsvr\\Engine.ocx key:absent"},
           Pair{"DllUnregisterServer new C:\\Trilogy\\Lib\\sbwiz32.dll key:present",
                "DllRegisterServer new C:\\Trilogy\\Lib\\sbwiz32.dll key:absent"},
           Pair{"engsrv.exe: \"C:\\Trilogy\\engsvr\\engsrv.exe\" /unreg",
                "engsrv.exe: \"C:\\Trilogy\\engsvr\\engsrv.exe\" /regserver"},
           Pair{regasm + "/unregister \"C:\\Trilogy\\Lib\\ZEDadid.dll\"",
                regasm + "/codebase \"C:\\Trilogy\\Lib\\ZEDadid.dll\""}}) {
    EXPECT_EQ(sc::CountOf(log, pair.undo), 1u) << pair.undo << "\n" << ::testing::PrintToString(log);
    EXPECT_EQ(sc::CountOf(log, pair.redo), 1u) << pair.redo << "\n" << ::testing::PrintToString(log);
    EXPECT_LT(sc::IndexOf(log, pair.undo), sc::IndexOf(log, pair.redo)) << pair.undo;
  }
}

// Nothing left twice: one type-library version, one copy of each file, and no
// folder that the package did not need.
TEST_F(RepeatedRuntimeUpgrade, NothingIsLeftTwice) {
  EXPECT_EQ(rf::TypeLibVersions(), std::vector<std::string>{"1.0"});
  EXPECT_EQ(rf::TypeLibPath(), "C:\\Trilogy\\Lib\\sbengine.tlb");
  EXPECT_EQ(rf::ServerPath(rf::kServerClsid), "C:\\Trilogy\\SCBackbone\\Backbone.dll");
  EXPECT_EQ(rf::ServerPath(rf::kControlClsid), "C:\\Trilogy\\engsvr\\Engine.ocx");
  EXPECT_EQ(ListFolder("C:\\Trilogy"), trilogyBefore_);
  EXPECT_EQ(ListFolder("C:\\Trilogy\\Lib"),
            (std::vector<std::string>{"ZEDadid.dll", "sbengine.tlb", "sbwiz32.dll"}));
  EXPECT_EQ(ListFolder("C:\\Trilogy\\engsvr"), (std::vector<std::string>{"Engine.ocx", "engsrv.exe"}));
  EXPECT_EQ(ListFolder("C:\\Trilogy\\SCBackbone"), std::vector<std::string>{"Backbone.dll"});
}

// regasm taking seven seconds for the unregistration and the registration alike,
// well within its bound: the unregistration has ended before the registration
// starts, and the registration counts as done by the tool's exit code.
TEST_F(TrilogyUpgradeScenario, SlowAssemblyToolIsWaitedForAndItsRegistrationCounts) {
  RegistrationLog log("C:\\trilogy_slow_regasm.log");
  LayOut("runtime_clean", {"lib.zip"}, "I|cfgapp.zip=5.2.0\r\n");
  ScopedAssemblyTool tool;
  ScopedEnvironment slow("QEL_STANDIN_SLOW", "regasm.exe");
  ScopedEnvironment slowMs("QEL_STANDIN_SLOW_MS", "7000");

  sc::RunResult run = sc::Run();

  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_NE(run.out.find("\r\nRegister file: C:\\Trilogy\\Lib\\ZEDadid.dll\r\n"),
            std::string::npos) << run.out;
  std::vector<std::string> regasm;
  for (const std::string& line : log.Lines()) {
    if (sc::StartsWith(line, "regasm.exe: ")) regasm.push_back(line);
  }
  const std::string head = "regasm.exe: \"" + tool.path() + "\" ";
  EXPECT_EQ(regasm, (std::vector<std::string>{
                        head + "/unregister \"C:\\Trilogy\\Lib\\ZEDadid.dll\"",
                        "regasm.exe: done",
                        head + "/codebase \"C:\\Trilogy\\Lib\\ZEDadid.dll\"",
                        "regasm.exe: done"}));
  EXPECT_FALSE(FileExists(sc::PackagePath("lib.zip"))) << "a clean run deletes its package";
}

// A runtime archive with a sub-folder: the folder's copy fails, counts as a
// failure of the run and removes nothing that was installed.
TEST_F(TrilogyUpgradeScenario, ASubFolderOfARuntimeArchiveIsAFailedCopyAndKeepsTheInstalledFiles) {
  LayOut("runtime_folder", {"lib.zip"}, "I|cfgapp.zip=5.2.0\r\n");
  MakeFolders("C:\\Trilogy\\Lib\\sub");
  WriteFileBytes("C:\\Trilogy\\Lib\\sub\\keep.txt", "installed before");

  sc::RunResult run = sc::Run();

  EXPECT_EQ(run.exitCode, 2u) << run.out;
  EXPECT_EQ(sc::RowWithout(sc::TrilogyStepRow(run.out, "Lib"), {}), "..\r\n");
  EXPECT_EQ(ListFolder("C:\\Trilogy\\Lib"), (std::vector<std::string>{"readme.txt", "sub"}));
  EXPECT_EQ(ListFolder("C:\\Trilogy\\Lib\\sub"), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(ReadFileBytes("C:\\Trilogy\\Lib\\sub\\keep.txt"), "installed before");
  std::string work;
  for (const std::string& entry : sc::TraceEntries()) {
    const std::string head = "Unzip Successful: " + sc::PackagePath("lib.zip") + " to ";
    if (sc::StartsWith(entry, head)) work = entry.substr(head.size());
  }
  ASSERT_FALSE(work.empty());
  EXPECT_TRUE(sc::TraceHas("Could not copy " + work + "\\sub to C:\\Trilogy\\Lib\\sub"));
  EXPECT_TRUE(sc::TraceHas("After copy " + work + "\\readme.txt to C:\\Trilogy\\Lib\\readme.txt"));
  EXPECT_TRUE(FileExists(sc::PackagePath("lib.zip"))) << "a run that failed keeps its package";
}

}  // namespace
