// Real runs of qel_inst.exe /plan. On a package built by qel_pack that adds,
// replaces and removes files below the home folder, deploys and registers a
// runtime server, merges registry files and records its tags, the plan ends
// with 0 and changes nothing, and the paths and values on its lines are
// exactly the files and values the real run then changes; after that run a
// plan of a copy of the package finds nothing left to change. And the stops
// that end a plan as they end a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "tests/support/deploy_support.h"
#include "tests/support/held_file.h"
#include "tests/support/qel_pack_tool.h"
#include "tests/support/registration_support.h"
#include "tests/support/run_output.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/snapshots.h"
#include "tests/support/test_env.h"

namespace sc = scenario;
namespace rf = registration_fixture;

namespace {

const char kStaging[] = "C:\\Plan Staging";
const char kPhrase[] = "plan phrase";
const char kPackageCopy[] = "C:\\Plan Kit Copy";
const char kResults[] = "C:\\Plan Results";
const char kBackbone[] = "C:\\Trilogy\\SCBackbone\\Backbone.dll";
const char kPlanLast[] = "Plan: ";

std::string Content(const std::string& name) { return name + " of the plan's package\r\n"; }

std::string ResultPath(const std::string& name) { return std::string(kResults) + "\\" + name; }

std::string ResultValue(const std::string& path, const std::string& section, const std::string& key) {
  char value[4096] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", value, sizeof(value), path.c_str());
  return value;
}

std::string Upper(std::string text) { return ToUpperAscii(text); }

// The registry keys that a run of the plan's package reads or writes, as
// "<root name>\<key path>".
// `program`: what the COM servers' own registration writes there, which the
// plan leaves to them.
const struct {
  HKEY root;
  const char* rootName;
  std::string keyPath;
  bool program;
} kKeys[] = {
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\QelConfigurator", false},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "Software\\QelConfigurator", false},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\QelDeployFixture", false},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "Software\\Trilogy", false},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", ".npl", false},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "QelNplFile", false},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", std::string("CLSID\\") + rf::kServerClsid, true},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT",
     std::string("CLSID\\") + deploy_fixture::kPrcImpExpClsid, true},
};

// Everything a plan must leave as it was: every file below the home folder
// (its log included), the Trilogy folders and the package folder, with bytes,
// attributes and times, c:\temp, and every value of the keys above, each under
// its full name.
Snapshot Machine() {
  Snapshot all;
  const struct {
    const char* name;
    std::string folder;
  } folders[] = {{"home\\", sc::kHomeLong}, {"trilogy\\", "C:\\Trilogy"},
                 {"package\\", sc::PackageFolder()}};
  for (const auto& folder : folders) {
    for (const auto& entry : SnapshotFiles(folder.folder)) all[folder.name + entry.first] = entry.second;
  }
  all["c:\\temp"] = FolderExists("c:\\temp") ? "there" : "missing";
  for (const auto& key : kKeys) {
    for (const auto& entry : SnapshotRegistry(key.root, key.keyPath)) {
      all[std::string(key.rootName) + "\\" + key.keyPath + "\\" + entry.first] = entry.second;
    }
  }
  return all;
}

// The bytes of every file below `folder`, by full path in upper case.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& relative : ListTree(folder)) {
    if (relative.back() == '\\') continue;
    files[Upper(folder + "\\" + relative)] = ReadFileBytes(folder + "\\" + relative);
  }
  return files;
}

// The values of the keys above that are not the programs', by "<KEY>:<NAME>"
// in upper case ("" for the default value), with their type and data.
std::map<std::string, std::string> Values() {
  std::map<std::string, std::string> values;
  for (const auto& key : kKeys) {
    if (key.program) continue;
    for (const auto& entry : SnapshotRegistry(key.root, key.keyPath)) {
      const size_t colon = entry.first.rfind(":");
      if (entry.first.empty() || entry.first.back() == '\\' || colon == std::string::npos) continue;
      std::string sub = entry.first.substr(0, colon);
      if (!sub.empty()) sub = "\\" + sub.substr(0, sub.size() - 1);
      values[Upper(std::string(key.rootName) + "\\" + key.keyPath + sub + ":" +
                   entry.first.substr(colon + 1))] = entry.second;
    }
  }
  return values;
}

template <typename Map>
std::set<std::string> Changed(const Map& before, const Map& after) {
  std::set<std::string> changed;
  for (const auto& entry : before) {
    const auto now = after.find(entry.first);
    if (now == after.end() || now->second != entry.second) changed.insert(entry.first);
  }
  for (const auto& entry : after) {
    if (before.count(entry.first) == 0) changed.insert(entry.first);
  }
  return changed;
}

// The plan's lines (before its last one).
std::vector<std::string> PlanLines(const std::string& out) {
  std::vector<std::string> lines = SplitLines(out);
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

bool IsChangeLine(const std::string& line) {
  for (const char* head : {"+ ", "~ ", "- ", "reg ", "register ", "unregister ", "group "}) {
    if (sc::StartsWith(line, head)) return true;
  }
  return false;
}

// The files that the + ~ - lines name below `folders`, a folder standing for
// every file it holds in `before`; in upper case.
std::set<std::string> PlannedFiles(const std::vector<std::string>& lines,
                                   const std::map<std::string, std::string>& before,
                                   const std::vector<std::string>& folders) {
  std::set<std::string> files;
  for (const std::string& line : lines) {
    if (line.size() < 3 || line[1] != ' ' || std::string("+~-").find(line[0]) == std::string::npos) {
      continue;
    }
    const std::string path = Upper(line.substr(2));
    bool below = false;
    for (const std::string& folder : folders) below = below || sc::StartsWith(path, Upper(folder) + "\\");
    if (!below) continue;
    bool folder = false;
    for (const auto& entry : before) {
      if (sc::StartsWith(entry.first, path + "\\")) {
        files.insert(entry.first);
        folder = true;
      }
    }
    if (!folder) files.insert(path);
  }
  return files;
}

// The values that the reg lines name, as "<KEY>:<NAME>" in upper case.
std::set<std::string> PlannedValues(const std::vector<std::string>& lines) {
  std::set<std::string> values;
  for (const std::string& line : lines) {
    if (!sc::StartsWith(line, "reg ") || sc::StartsWith(line, "reg + ") ||
        sc::StartsWith(line, "reg - ")) {
      continue;
    }
    const size_t blank = line.find(' ', 4);
    const size_t colon = line.find(": ", blank);
    if (blank == std::string::npos || colon == std::string::npos) continue;
    std::string name = line.substr(blank + 1, colon - blank - 1);
    if (name == "@") name.clear();
    values.insert(Upper(line.substr(4, blank - 4) + ":" + name));
  }
  return values;
}

void CopyFolderFiles(const std::string& from, const std::string& to) {
  MakeFolders(to);
  for (const std::string& name : ListFolder(from)) {
    CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
  }
}

class PlanScenario : public ::testing::Test {
 protected:
  static void Clean() {
    sc::Reset();
    deploy_fixture::ResetMachineState();
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
    rf::ResetRegistrations();
    for (const char* path : {kStaging, kPackageCopy, kResults}) RemovePath(path);
  }
  static sc::RunResult RunPackage(const std::string& arguments) {
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")) + " " + arguments,
                              "");
  }
};

// The plan's package over an installation of an earlier one: one plan, the
// real run, and a plan of a copy of the package after it, made once for the
// suite; each test reads one part.
class PlanAgainstRun : public PlanScenario {
 protected:
  static void SetUpTestSuite() {
    Clean();
    MakeFolders(kResults);
    sc::LayOutMainInstallation();
    const std::string bin = sc::HomePath("bin\\");
    WriteFileBytes(bin + "QEL.MDB", "price list database 1.0\r\n");
    WriteFileBytes(bin + "cfgapp.exe", "cfgapp.exe of 5.2.0\r\n");
    WriteFileBytes(bin + "soa.txt", Content("soa.txt"));  // as the package has it
    MakeFolders(bin + "Inetwh16.dll");
    WriteFileBytes(bin + "Inetwh16.dll\\part1.bin", "first part of 5.2.0\r\n");
    WriteFileBytes(bin + "Inetwh16.dll\\stale.bin", "a part that 5.2.1 no longer has\r\n");
    MakeFolders(sc::HomePath("config\\TAN"));
    WriteFileBytes(sc::HomePath("config\\TAN\\tan.mdl"), "a product line that is gone\r\n");
    WriteFileBytes(sc::HomePath("install\\LocalTag.dat"), "[I_Data]\r\ncfgapp.zip=000000155F5E1000\r\n");
    RegSetString(HKEY_LOCAL_MACHINE, std::string(kModelSvr) + "I_Data", "cfgapp.zip",
                 "5.2.0-000000155F5E1000");
    CopyFileA(rf::Path("server_old.dll").c_str(), kBackbone, FALSE);
    registered_ = rf::RegisterServerFixture(kBackbone);

    Stage("install\\QEL.MDB", Content("QEL.MDB"));
    Stage("install\\MQEnv.ini", Content("MQEnv.ini"));
    Stage("install\\soa.txt", Content("soa.txt"));
    Stage("install\\Inetwh16.dll\\part1.bin", Content("part1.bin"));
    for (const char* fixture : {"ZQWebServiceClient.reg", "npl.reg", "kvrprcimpexp.dll"}) {
      Stage(std::string("install\\") + fixture, ReadFileBytes(deploy_fixture::Path(fixture)));
    }
    Stage("install\\cfgapp\\cfgapp.exe", Content("cfgapp.exe"));
    Stage("qel_data\\forms\\order.frm", Content("order.frm"));
    Stage("model\\QRS\\qrs.mdl", Content("qrs.mdl"));
    Stage("scbkbone\\Backbone.dll", ReadFileBytes(rf::Path("server_new.dll")));
    Stage("lib\\lib_settings.ini", Content("lib_settings.ini"));
    // soa.txt has no tag line: its record would be the same.
    WriteFileBytes(std::string(kStaging) + "\\manifest.ini",
                   "[install]\r\ncfgapp=5.2.1\r\nQEL.MDB=5.2.1\r\nMQEnv.ini=5.2.1\r\n"
                   "Inetwh16.dll=5.2.1\r\nZQWebServiceClient.reg=5.2.1\r\nnpl.reg=5.2.1\r\n"
                   "kvrprcimpexp.dll=5.2.1\r\n[qel_data]\r\nforms=5.3\r\n[model]\r\nQRS=6.1\r\n"
                   "[scbkbone]\r\nBackbone.dll=2.0\r\n[lib]\r\nlib_settings.ini=3.2\r\n");
    built_ = RunQelPack("build " + QuoteCommandArg(kStaging) + " " + QuoteCommandArg(sc::kPackageDir),
                        std::string(kPhrase) + "\r\n");
    CopyFolderFiles(sc::kPackageDir, kPackageCopy);

    machineBefore_ = Machine();
    homeBefore_ = Contents(sc::kHomeLong);
    trilogyBefore_ = Contents("C:\\Trilogy");
    valuesBefore_ = Values();
    plan_ = RunPackage("/plan /quiet /pricingmodel:1 " +
                       QuoteCommandArg("/log:" + ResultPath("plan.trc")) + " " +
                       QuoteCommandArg("/result:" + ResultPath("plan.ini")));
    machineAfterPlan_ = Machine();

    run_ = RunPackage("/quiet /pricingmodel:1");
    homeAfter_ = Contents(sc::kHomeLong);
    trilogyAfter_ = Contents("C:\\Trilogy");
    valuesAfter_ = Values();

    // The package again as it was copied, before the run deleted its archives.
    RemovePath(sc::kPackageDir);
    CopyFolderFiles(kPackageCopy, sc::kPackageDir);
    secondPlan_ = RunPackage("/plan /quiet /pricingmodel:1");
  }
  static void TearDownTestSuite() { Clean(); }
  void SetUp() override {
    ASSERT_TRUE(registered_);
    ASSERT_EQ(built_.exitCode, 0u) << built_.out;
  }
  void TearDown() override {}

  static void Stage(const std::string& relative, const std::string& bytes) {
    const std::string path = std::string(kStaging) + "\\" + relative;
    MakeFolders(path.substr(0, path.rfind('\\')));
    WriteFileBytes(path, bytes);
  }
  // Files of the home folder (but its log, which every run writes to) and of
  // the Trilogy folders whose bytes the run changed.
  static std::set<std::string> FilesTheRunChanged() {
    std::set<std::string> changed = Changed(homeBefore_, homeAfter_);
    const std::set<std::string> trilogy = Changed(trilogyBefore_, trilogyAfter_);
    changed.insert(trilogy.begin(), trilogy.end());
    for (auto at = changed.begin(); at != changed.end();) {
      at = sc::Contains(*at, "\\DEBUG\\APP_LOG.") ? changed.erase(at) : std::next(at);
    }
    return changed;
  }

  static bool registered_;
  static ToolRun built_;
  static Snapshot machineBefore_, machineAfterPlan_;
  static std::map<std::string, std::string> homeBefore_, homeAfter_, trilogyBefore_, trilogyAfter_;
  static std::map<std::string, std::string> valuesBefore_, valuesAfter_;
  static sc::RunResult plan_, run_, secondPlan_;
};

bool PlanAgainstRun::registered_ = false;
ToolRun PlanAgainstRun::built_;
Snapshot PlanAgainstRun::machineBefore_, PlanAgainstRun::machineAfterPlan_;
std::map<std::string, std::string> PlanAgainstRun::homeBefore_, PlanAgainstRun::homeAfter_,
    PlanAgainstRun::trilogyBefore_, PlanAgainstRun::trilogyAfter_, PlanAgainstRun::valuesBefore_,
    PlanAgainstRun::valuesAfter_;
sc::RunResult PlanAgainstRun::plan_, PlanAgainstRun::run_, PlanAgainstRun::secondPlan_;

// The plan ends with 0, leaves every file, value and archive as it was, writes
// no trace into the package folder (its trace goes to /log alone) and no line
// to the application's log; its standard output is the plan alone.
TEST_F(PlanAgainstRun, EndsWithZeroAndChangesNothing) {
  EXPECT_EQ(plan_.exitCode, 0u) << plan_.out << plan_.err;
  EXPECT_TRUE(Unchanged(machineBefore_, machineAfterPlan_));
  EXPECT_FALSE(FileExists(sc::PackagePath("qel_inst.trc")));
  const std::vector<std::string> trace = SplitTraceEntries(ReadFileBytes(ResultPath("plan.trc")));
  ASSERT_FALSE(trace.empty());
  EXPECT_TRUE(sc::StartsWith(trace.front(), "Start qel_inst trace: ")) << trace.front();
  const std::vector<std::string> lines = PlanLines(plan_.out);
  ASSERT_FALSE(lines.empty());
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(IsChangeLine(lines[i]) || sc::StartsWith(lines[i], "run ")) << lines[i];
  }
  EXPECT_TRUE(sc::StartsWith(lines.back(), kPlanLast)) << lines.back();
}

// What the plan names: a line per kind of change, in long paths, each step's
// after the step before; nothing for soa.txt, whose bytes would stay the same.
// A program's line is its command line as the step would start it.
TEST_F(PlanAgainstRun, NamesEachKindOfChangeInLongPathsInTheOrderOfTheSteps) {
  const std::vector<std::string> lines = PlanLines(plan_.out);
  const std::string home = sc::kHomeLong;
  const std::string bin = home + "\\bin\\";
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string regsvr32 = QuoteCommandArg(std::string(system) + "\\regsvr32.exe");
  // Lines of the install-files step, in the order of its walk.
  const std::vector<std::string> installFiles = {
      "~ " + bin + "QEL.MDB",
      "+ " + bin + "MQEnv.ini",
      "~ " + bin + "Inetwh16.dll\\part1.bin",
      "- " + bin + "Inetwh16.dll\\stale.bin",
      "reg HKEY_LOCAL_MACHINE\\Software\\QelDeployFixture\\ZQWebServiceClient Endpoint: (none) -> "
      "\"http://localhost/zq/service.asmx\"",
      "+ " + bin + "ZQWebServiceClient.reg",
      "reg HKEY_CLASSES_ROOT\\.npl @: (none) -> \"QelNplFile\"",
      "+ " + bin + "npl.reg",
      "+ " + bin + "kvrprcimpexp.dll",
      "register " + bin + "kvrprcimpexp.dll",
      "run " + regsvr32 + " -s " + QuoteCommandArg(sc::HomeDir() + "\\bin\\kvrprcimpexp.dll"),
      "reg HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\Model_Svr\\I_Data QEL.MDB: (none) -> "
      "\"5.2.1-<stamp of the new file>\"",
      "~ " + home + "\\install\\LocalTag.dat",
  };
  // Then the steps after it, in the run's order.
  const std::vector<std::string> laterSteps = {
      "~ " + bin + "cfgapp.exe",
      "reg HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\Model_Svr\\I_Data cfgapp.zip: "
      "\"5.2.0-000000155F5E1000\" -> \"5.2.1-<stamp of the new file>\"",
      "+ " + bin + "forms\\order.frm",
      "+ " + home + "\\config\\QRS\\qrs.mdl",
      "reg HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\Model_Svr\\C_Data QRS.ZIP: (none) -> "
      "\"6.1\"",
      "+ C:\\Trilogy\\Lib\\lib_settings.ini",
      "unregister " + std::string(kBackbone),
      "run " + regsvr32 + " -u -s " + QuoteCommandArg(kBackbone),
      "~ " + std::string(kBackbone),
      "register " + std::string(kBackbone),
      "run " + regsvr32 + " -s " + QuoteCommandArg(kBackbone),
      "- " + home + "\\config\\TAN",
      "reg HKEY_CURRENT_USER\\Software\\QelConfigurator\\CfgApp\\Options Pricing Model: (none) -> "
      "dword:00000001",
      "+ c:\\temp",
  };
  size_t lastOfInstallFiles = 0;
  for (const std::string& line : installFiles) {
    const size_t at = sc::IndexOf(lines, line);
    EXPECT_LT(at, lines.size()) << "missing: " << line << "\n" << plan_.out;
    if (at < lines.size()) lastOfInstallFiles = std::max(lastOfInstallFiles, at);
  }
  size_t after = lastOfInstallFiles;
  for (const std::string& line : laterSteps) {
    const size_t at = sc::IndexOf(lines, line);
    EXPECT_LT(at, lines.size()) << "missing: " << line << "\n" << plan_.out;
    if (at == lines.size()) continue;
    EXPECT_GT(at, after) << "out of order: " << line << "\n" << plan_.out;
    after = at;
  }
  EXPECT_LT(sc::IndexOf(lines, "+ " + bin + "kvrprcimpexp.dll"),
            sc::IndexOf(lines, "register " + bin + "kvrprcimpexp.dll"));
  for (const std::string& line : lines) EXPECT_FALSE(sc::Contains(line, "soa.txt")) << line;
}

// The files on the + ~ - lines are exactly the files whose bytes the real run
// changed below the home folder and the Trilogy folders, and the values on
// the reg lines exactly the values it changed in the keys the package writes;
// the counts on the last line and in the result file are the plan's lines.
TEST_F(PlanAgainstRun, NamesExactlyTheFilesAndValuesTheRunChanges) {
  ASSERT_EQ(run_.exitCode, 0u) << run_.out << run_.err;
  const std::vector<std::string> lines = PlanLines(plan_.out);
  std::map<std::string, std::string> before = homeBefore_;
  before.insert(trilogyBefore_.begin(), trilogyBefore_.end());
  EXPECT_EQ(PlannedFiles(lines, before, {sc::kHomeLong, "C:\\Trilogy"}), FilesTheRunChanged());
  EXPECT_EQ(PlannedValues(lines), Changed(valuesBefore_, valuesAfter_));

  size_t changes = 0, programs = 0;
  for (const std::string& line : lines) {
    if (IsChangeLine(line)) ++changes;
    if (sc::StartsWith(line, "run ")) ++programs;
  }
  EXPECT_EQ(lines.back(), Format("Plan: %u change(s), %u program(s) to run",
                                 static_cast<unsigned>(changes), static_cast<unsigned>(programs)));
  const std::string result = ResultPath("plan.ini");
  EXPECT_EQ(ResultValue(result, "Result", "Outcome"), "planned");
  EXPECT_EQ(ResultValue(result, "Result", "ExitCode"), "0");
  EXPECT_EQ(ResultValue(result, "Plan", "Changes"), std::to_string(changes));
  EXPECT_EQ(ResultValue(result, "Plan", "Programs"), std::to_string(programs));
  size_t k = 0;
  for (const std::string& line : lines) {
    if (IsChangeLine(line)) {
      EXPECT_EQ(ResultValue(result, "Plan", "Change" + std::to_string(++k)), line);
    }
  }
}

// After the run, a copy of the same package has nothing left to change: the
// plan has its programs to run and no change.
TEST_F(PlanAgainstRun, AfterTheRunAPlanOfACopyFindsNothingToChange) {
  ASSERT_EQ(run_.exitCode, 0u) << run_.out << run_.err;
  EXPECT_EQ(secondPlan_.exitCode, 0u) << secondPlan_.err;
  const std::vector<std::string> lines = PlanLines(secondPlan_.out);
  ASSERT_FALSE(lines.empty());
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(sc::StartsWith(lines[i], "run ")) << lines[i];
  }
  EXPECT_TRUE(sc::StartsWith(lines.back(), "Plan: 0 change(s), ")) << secondPlan_.out;
}

// A second real run of the copy leaves every file below the home folder (but
// its log) and the Trilogy folders, with its times, and every recorded value
// as it was: a file whose bytes are the installed file's is left in place, and
// a record whose value stays is not written.
TEST_F(PlanAgainstRun, ASecondRunOfTheCopyLeavesEverythingAsItWas) {
  ASSERT_EQ(run_.exitCode, 0u) << run_.out << run_.err;
  auto files = [] {
    Snapshot all = SnapshotFiles(sc::kHomeLong);
    for (auto at = all.begin(); at != all.end();) {
      at = sc::StartsWith(at->first, "debug\\app_log.") ? all.erase(at) : std::next(at);
    }
    for (const auto& entry : SnapshotFiles("C:\\Trilogy")) all["trilogy\\" + entry.first] = entry.second;
    return all;
  };
  const Snapshot filesBefore = files();
  const std::map<std::string, std::string> valuesBefore = Values();

  sc::RunResult second = RunPackage("/quiet /pricingmodel:1");

  EXPECT_EQ(second.exitCode, 0u) << second.out << second.err;
  EXPECT_TRUE(Unchanged(filesBefore, files()));
  EXPECT_EQ(Changed(valuesBefore, Values()), std::set<std::string>());
}

// The stops of a plan are the run's: exit 1 with the stop's text on standard
// error, no plan on standard output, and nothing written (no trace in the
// package folder, no line in the application's log, no file of the
// installation); a file in use is named on a ! line. A configuration library
// that is missing but could be made is no stop: the plan names it and leaves
// it missing, as it names and leaves what an ended run left for this run to
// remove.
class PlanStops : public PlanScenario {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
};

TEST_F(PlanStops, EachStopsThePlanAsItStopsTheRunAndWritesNothing) {
  const std::string bin = sc::HomePath("bin\\");
  const std::string plstadmn = bin + "plstadmn.exe";
  struct Case {
    const char* label;
    bool withBin;
    bool withTqconfig;
    std::string held;  // held open by another program
    const char* missingLibrary;
    DWORD exitCode;
    std::string err;                 // on standard error
    std::vector<std::string> lines;  // of standard output
  } cases[] = {
      // The plans run quiet: the stops end with Windows Installer's codes.
      {"a file to be replaced in use", true, true, plstadmn, nullptr, 1618, InUseText(plstadmn),
       {"! " + plstadmn + " is in use by another program"}},
      {"the configuration library locked", true, true, bin + "Tqconfig.dll", nullptr, 1618,
       kLockedShown, {}},
      {"no main installation", false, false, "", nullptr, 1603, kNotInstalled, {}},
      {"a runtime library missing", true, true, "", "msvcp50.dll", 1603, kRuntimeFailed, {}},
      {"the configuration library missing, its folder there; an ended run's leftovers", true,
       false, "", nullptr, 0, "",
       {"+ " + bin + "Tqconfig.dll", "- " + bin + "~qel0000beef1.tmp",
        "- " + sc::HomePath("Temp\\qel_inst\\0000beef")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Clean();
    sc::InstallOptions install;
    install.withBin = c.withBin;
    install.withTqconfig = c.withTqconfig;
    sc::LayOutMainInstallation(install);
    sc::LayOutPackage();
    sc::AddPackageFile("components\\install.zip", "install.zip");
    WriteFileBytes(sc::PackagePath("package.tag"), "I|plstadmn.zip=5.2.1\r\n");
    if (c.withBin) WriteFileBytes(plstadmn, "plstadmn.exe of an earlier installation");
    if (c.exitCode == 0) {
      // A run ended half-way: its work root, which lists the bin folder, where
      // it left a temporary copy.
      const std::string ended = sc::HomePath("Temp\\qel_inst\\0000beef");
      MakeFolders(ended);
      WriteFileBytes(ended + "\\tempdirs.lst", sc::HomeDir() + "\\bin\r\n");
      WriteFileBytes(bin + "~qel0000beef1.tmp", "a copy not yet in place");
    }
    if (c.missingLibrary != nullptr) sc::RemoveRuntimeLibrary(c.missingLibrary);
    MakeFolders(kResults);
    const Snapshot before = Machine();
    ScopedHandle held;
    if (!c.held.empty()) {
      held = HoldFile(c.held, GENERIC_READ | GENERIC_WRITE);
      ASSERT_TRUE(held.valid()) << c.held;
    }

    sc::RunResult run = RunPackage("/plan /quiet " + QuoteCommandArg("/result:" + ResultPath("r.ini")));
    held.reset();

    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(Unchanged(before, Machine()));
    const std::vector<std::string> lines = PlanLines(run.out);
    for (const std::string& line : c.lines) EXPECT_EQ(sc::CountOf(lines, line), 1u) << line << "\n" << run.out;
    const bool planned = !lines.empty() && sc::StartsWith(lines.back(), kPlanLast);
    EXPECT_EQ(planned, c.exitCode == 0) << run.out;
    if (c.exitCode == 0) {
      EXPECT_EQ(ResultValue(ResultPath("r.ini"), "Result", "Outcome"), "planned");
      continue;
    }
    EXPECT_TRUE(sc::Contains(run.err, c.err)) << run.err;
    EXPECT_EQ(ResultValue(ResultPath("r.ini"), "Result", "Outcome"), "stopped");
    EXPECT_EQ(ResultValue(ResultPath("r.ini"), "Result", "StopReason"), c.err);
    EXPECT_EQ(ResultValue(ResultPath("r.ini"), "Plan", "Changes"), "<none>");
  }
}

}  // namespace
