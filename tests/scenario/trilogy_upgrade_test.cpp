// Real runs of qel_inst.exe that upgrade the Trilogy runtime components from
// Info-ZIP archives: the six steps in their order with their console rows,
// their folders, unregistration before each copy, registration with Wine's
// regsvr32 and type-library functions, regasm and the components' own
// programs through stand-ins, and a second run over the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/deploy_support.h"
#include "tests/support/registration_support.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;
namespace rf = registration_fixture;

namespace {

const char* const kSteps[] = {"DUDudazuDod", "EngSvr", "Lib", "SCBackbone", "SCDiagramServer",
                              "SCFormServer"};

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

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
  // The console text a step printed between its START and END lines.
  static std::string Row(const std::string& out, const std::string& step) {
    const std::string start = "START: Copying Trilogy " + step + " files...\r\n";
    const std::string end = "END: Copying Trilogy " + step + " files...\r\n";
    size_t from = out.find(start);
    size_t to = out.find(end);
    if (from == std::string::npos || to == std::string::npos || to < from) return "<no row>";
    return out.substr(from + start.size(), to - from - start.size());
  }
  // The row with its lines taken out: what is left must be the dots and a line end.
  static std::string Dots(std::string row, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      size_t at = row.find(line + "\r\n");
      if (at == std::string::npos) return "<missing " + line + ">";
      row.erase(at, line.size() + 2);
    }
    return row;
  }
  // The registration pass's lines: everything the pass prints after the last step.
  static std::vector<std::string> RegistrationLines(const std::string& out) {
    std::vector<std::string> lines = SplitLines(out);
    auto last = std::find(lines.begin(), lines.end(), "END: Copying Trilogy SCFormServer files...");
    std::vector<std::string> pass;
    for (auto line = last; line != lines.end(); ++line) {
      if (StartsWith(*line, "Register file: ") || StartsWith(*line, "Failed to Register file: ") ||
          StartsWith(*line, "ERROR: Cannot register file - ")) {
        pass.push_back(*line);
      }
    }
    return pass;
  }
  RegistrationLog log_{"C:\\trilogy_scenario.log"};
};

TEST_F(TrilogyUpgradeScenario, SixComponentsFromTheirArchivesIntoFoldersWithBlanks) {
  const std::string chain = "C:\\Trilogy\\Selling Chain";
  const std::string lib = chain + "\\Lib";
  const std::string backbone = chain + "\\SCBackbone";
  const std::string engsvr = chain + "\\engsvr";
  const std::string dud = chain + "\\dududazudod";
  const std::string form = "C:\\Trilogy\\Form Server";
  const std::string diagram = "C:\\Trilogy\\Diagram Server";
  RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\Selling Chain", "Version", "4.0");
  RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\Selling Chain\\4.0", "Dll Path", lib);
  RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\Selling Chain\\4.0", "App Path", backbone);
  RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\SC FormServer", "Version", "3.5");
  RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\SC FormServer\\3.5", "App Path", form);
  RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\SC DiagramServer", "Version", "2.0");
  RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\SC DiagramServer\\2.0", "App Path", diagram);
  for (const std::string& folder : {lib, engsvr, form}) MakeFolders(folder);
  PlaceOld(rf::Path("server_old.dll"), backbone + "\\Backbone.dll");
  PlaceOld(rf::Path("failing.dll"), backbone + "\\Failing.dll");
  PlaceOld(rf::Standin("DUDudazuDod.exe"), lib + "\\DUDudazuDod.exe");
  ASSERT_TRUE(rf::RegisterServerFixture(backbone + "\\Backbone.dll"));
  LayOut("runtime_mixed",
         {"engsvr.zip", "lib.zip", "scbkbone.zip", "scdgmsvr.zip", "scfrmsvr.zip", "sbwizsrv.zip"},
         "I|cfgapp.zip=5.2.0\r\nV|sbwiz32.dll=9.1\r\nW|Backbone.dll=2.0\r\n");
  ScopedAssemblyTool tool;
  log_.Clear();
  const std::vector<std::string> trilogyBefore = ListFolder("C:\\Trilogy");
  std::vector<std::string> chainAfter = ListFolder(chain);
  chainAfter.push_back("dududazudod");
  std::sort(chainAfter.begin(), chainAfter.end());

  sc::RunResult run = sc::Run();

  // The failing server and the copy into a folder that is not there.
  EXPECT_EQ(run.exitCode, 2u) << run.out;
  // The six steps in their order, each with a dot per archive member and the
  // unregister lines between the dots, then the registration pass.
  size_t at = 0;
  for (const char* step : kSteps) {
    size_t start = run.out.find(std::string("START: Copying Trilogy ") + step + " files...", at);
    EXPECT_NE(start, std::string::npos) << step;
    at = start == std::string::npos ? at : start;
  }
  EXPECT_EQ(Dots(Row(run.out, "DUDudazuDod"), {}), "..\r\n");
  EXPECT_EQ(Dots(Row(run.out, "EngSvr"), {"Failed to Unregister file: " + engsvr + "\\Engine.ocx"}),
            "..\r\n");
  EXPECT_EQ(Dots(Row(run.out, "Lib"), {"ERROR: Cannot Unregister file - " + lib + "\\sbengine.tlb",
                                       "Failed to Unregister file: " + lib + "\\sbengine.tlb"}),
            "....\r\n");
  EXPECT_EQ(Dots(Row(run.out, "SCBackbone"), {}), "..\r\n");
  EXPECT_EQ(Dots(Row(run.out, "SCDiagramServer"), {}), ".\r\n");
  EXPECT_EQ(Dots(Row(run.out, "SCFormServer"), {}), ".\r\n");
  // Queue order: byte-wise, so Lib and SCBackbone before dududazudod and engsvr;
  // FormServer.dll was new to its folder and is not registered.
  EXPECT_EQ(RegistrationLines(run.out), (std::vector<std::string>{
                                            "Register file: " + lib + "\\DUDudazuDod.exe",
                                            "Register file: " + lib + "\\ZEDadid.dll",
                                            "Register file: " + lib + "\\sbengine.tlb",
                                            "Register file: " + lib + "\\sbengine.tlb",
                                            "Register file: " + lib + "\\sbwiz32.dll",
                                            "Register file: " + backbone + "\\Backbone.dll",
                                            "Failed to Register file: " + backbone + "\\Failing.dll",
                                            "Register file: " + dud + "\\DUDudazuDod.exe",
                                            "Register file: " + engsvr + "\\Engine.ocx",
                                            "Register file: " + engsvr + "\\engsrv.exe"}))
      << run.out;

  // Registered for real, under the paths with blanks.
  EXPECT_EQ(rf::ServerPath(rf::kServerClsid), backbone + "\\Backbone.dll");
  EXPECT_EQ(rf::ServerPath(rf::kControlClsid), engsvr + "\\Engine.ocx");
  EXPECT_EQ(rf::ServerPath(rf::kWizardClsid), lib + "\\sbwiz32.dll");
  EXPECT_EQ(rf::ServerPath(rf::kFailingClsid), "<no key>");
  EXPECT_EQ(rf::TypeLibPath(), lib + "\\sbengine.tlb");
  // The old copy was unregistered, its key gone, before the new one registered.
  const std::vector<std::string> log = log_.Lines();
  const size_t unregistered =
      IndexOf(log, "DllUnregisterServer old " + backbone + "\\Backbone.dll key:present");
  const size_t registered =
      IndexOf(log, "DllRegisterServer new " + backbone + "\\Backbone.dll key:absent");
  EXPECT_LT(unregistered, registered) << ::testing::PrintToString(log);
  EXPECT_LT(registered, log.size()) << ::testing::PrintToString(log);
  EXPECT_EQ(Count(log, "DllRegisterServer new " + form + "\\FormServer.dll key:absent"), 0u);
  const std::string regasm = "regasm.exe: \"" + tool.path() + "\" ";
  for (const std::string& line : std::vector<std::string>{
           regasm + "/unregister \"" + lib + "\\ZEDadid.dll\"",
           regasm + "/codebase \"" + lib + "\\ZEDadid.dll\"", "  arg: /codebase",
           "DUDudazuDod.exe: \"" + lib + "\\DUDudazuDod.exe\" -unregserver",
           "DUDudazuDod.exe: \"" + lib + "\\DUDudazuDod.exe\" /regserver",
           "DUDudazuDod.exe: \"" + dud + "\\DUDudazuDod.exe\" /regserver",
           "engsrv.exe: \"" + engsvr + "\\engsrv.exe\" /regserver"}) {
    EXPECT_EQ(Count(log, line), 1u) << line << "\n" << ::testing::PrintToString(log);
  }

  // Only the DUDudazuDod folder is made; the missing diagram-server folder stays
  // missing and its copy is reported.
  EXPECT_EQ(ListFolder(dud), (std::vector<std::string>{"DUDudazuDod.exe", "readme.txt"}));
  EXPECT_FALSE(FolderExists(diagram));
  EXPECT_EQ(ListFolder("C:\\Trilogy"), trilogyBefore);
  EXPECT_EQ(ListFolder(chain), chainAfter);
  const std::vector<std::string> trace = sc::TraceEntries();
  const std::string failedCopy = " to " + diagram + "\\diagram.ini";
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [&](const std::string& entry) {
              return StartsWith(entry, "Could not copy ") && entry.size() > failedCopy.size() &&
                     entry.compare(entry.size() - failedCopy.size(), failedCopy.size(),
                                   failedCopy) == 0;
            }), 1);
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [&](const std::string& entry) {
              return StartsWith(entry, "Before copy ");
            }), 4);
  EXPECT_EQ(Count(trace, "Failed to Register file: " + backbone + "\\Failing.dll"), 1u);
  // The steps' START and END lines are console lines only.
  for (const char* step : kSteps) {
    EXPECT_EQ(Count(trace, std::string("START: Copying Trilogy ") + step + " files..."), 0u);
    EXPECT_EQ(Count(trace, std::string("END: Copying Trilogy ") + step + " files..."), 0u);
  }
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr\\V_Data",
                         "sbwiz32.dll").substr(0, 4), "9.1-");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr\\W_Data",
                         "Backbone.dll").substr(0, 4), "2.0-");
}

TEST_F(TrilogyUpgradeScenario, SecondRunUnregistersAndRegistersEverythingAgainOnce) {
  for (const char* folder : {"C:\\Trilogy\\Lib", "C:\\Trilogy\\SCBackbone", "C:\\Trilogy\\engsvr"}) {
    MakeFolders(folder);
  }
  PlaceOld(rf::Path("server_old.dll"), "C:\\Trilogy\\SCBackbone\\Backbone.dll");
  ASSERT_TRUE(rf::RegisterServerFixture("C:\\Trilogy\\SCBackbone\\Backbone.dll"));
  const std::vector<std::string> archives = {"lib.zip", "engsvr.zip", "scbkbone.zip"};
  LayOut("runtime_clean", archives, "I|cfgapp.zip=5.2.0\r\n");
  ScopedAssemblyTool tool;
  log_.Clear();
  const std::vector<std::string> trilogyBefore = ListFolder("C:\\Trilogy");
  sc::RunResult first = sc::Run();
  ASSERT_EQ(first.exitCode, 0u) << first.out;
  EXPECT_LT(IndexOf(log_.Lines(), "DllUnregisterServer old C:\\Trilogy\\SCBackbone\\Backbone.dll key:present"),
            IndexOf(log_.Lines(), "DllRegisterServer new C:\\Trilogy\\SCBackbone\\Backbone.dll key:absent"));
  // A clean run deletes the package's archives: the second run gets them again.
  AddArchives("runtime_clean", archives);
  log_.Clear();
  sc::RunResult second = sc::Run();
  ASSERT_EQ(second.exitCode, 0u) << second.out;

  const std::vector<std::string> pass = {"Register file: C:\\Trilogy\\Lib\\ZEDadid.dll",
                                         "Register file: C:\\Trilogy\\Lib\\sbengine.tlb",
                                         "Register file: C:\\Trilogy\\Lib\\sbengine.tlb",
                                         "Register file: C:\\Trilogy\\Lib\\sbwiz32.dll",
                                         "Register file: C:\\Trilogy\\SCBackbone\\Backbone.dll",
                                         "Register file: C:\\Trilogy\\engsvr\\Engine.ocx",
                                         "Register file: C:\\Trilogy\\engsvr\\engsrv.exe"};
  EXPECT_EQ(RegistrationLines(first.out), pass) << first.out;
  EXPECT_EQ(RegistrationLines(second.out), pass) << second.out;
  // What the first run registered, the second unregisters first.
  EXPECT_EQ(Dots(Row(first.out, "EngSvr"),
                 {"Failed to Unregister file: C:\\Trilogy\\engsvr\\Engine.ocx"}), "..\r\n");
  EXPECT_EQ(Dots(Row(second.out, "EngSvr"),
                 {"Unregister file: C:\\Trilogy\\engsvr\\Engine.ocx"}), "..\r\n");
  EXPECT_EQ(Dots(Row(second.out, "Lib"), {"Unregister file: C:\\Trilogy\\Lib\\sbengine.tlb"}),
            "...\r\n");
  EXPECT_EQ(Row(second.out, "DUDudazuDod"), "\r\n");
  const std::vector<std::string> log = log_.Lines();
  struct Pair {
    std::string undo;
    std::string redo;
  };
  const std::string regasm = "regasm.exe: \"" + tool.path() + "\" ";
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
    EXPECT_EQ(Count(log, pair.undo), 1u) << pair.undo << "\n" << ::testing::PrintToString(log);
    EXPECT_EQ(Count(log, pair.redo), 1u) << pair.redo << "\n" << ::testing::PrintToString(log);
    EXPECT_LT(IndexOf(log, pair.undo), IndexOf(log, pair.redo)) << pair.undo;
  }
  // Nothing left twice: one type-library version, one copy of each file, and no
  // folder that the package did not need.
  EXPECT_EQ(rf::TypeLibVersions(), std::vector<std::string>{"1.0"});
  EXPECT_EQ(rf::TypeLibPath(), "C:\\Trilogy\\Lib\\sbengine.tlb");
  EXPECT_EQ(rf::ServerPath(rf::kServerClsid), "C:\\Trilogy\\SCBackbone\\Backbone.dll");
  EXPECT_EQ(rf::ServerPath(rf::kControlClsid), "C:\\Trilogy\\engsvr\\Engine.ocx");
  EXPECT_EQ(ListFolder("C:\\Trilogy"), trilogyBefore);
  EXPECT_EQ(ListFolder("C:\\Trilogy\\Lib"),
            (std::vector<std::string>{"ZEDadid.dll", "sbengine.tlb", "sbwiz32.dll"}));
  EXPECT_EQ(ListFolder("C:\\Trilogy\\engsvr"), (std::vector<std::string>{"Engine.ocx", "engsrv.exe"}));
  EXPECT_EQ(ListFolder("C:\\Trilogy\\SCBackbone"), std::vector<std::string>{"Backbone.dll"});
}

// A runtime archive with a sub-folder: the folder's copy fails, counts as a
// failure of the run and removes nothing that was installed.
TEST_F(TrilogyUpgradeScenario, ASubFolderOfARuntimeArchiveIsAFailedCopyAndKeepsTheInstalledFiles) {
  LayOut("runtime_folder", {"lib.zip"}, "I|cfgapp.zip=5.2.0\r\n");
  MakeFolders("C:\\Trilogy\\Lib\\sub");
  WriteFileBytes("C:\\Trilogy\\Lib\\sub\\keep.txt", "installed before");

  sc::RunResult run = sc::Run();

  EXPECT_EQ(run.exitCode, 2u) << run.out;
  EXPECT_EQ(Dots(Row(run.out, "Lib"), {}), "..\r\n");
  EXPECT_EQ(ListFolder("C:\\Trilogy\\Lib"), (std::vector<std::string>{"readme.txt", "sub"}));
  EXPECT_EQ(ListFolder("C:\\Trilogy\\Lib\\sub"), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(ReadFileBytes("C:\\Trilogy\\Lib\\sub\\keep.txt"), "installed before");
  std::string work;
  for (const std::string& entry : sc::TraceEntries()) {
    const std::string head = "Unzip Successful: " + sc::PackagePath("lib.zip") + " to ";
    if (StartsWith(entry, head)) work = entry.substr(head.size());
  }
  ASSERT_FALSE(work.empty());
  EXPECT_TRUE(sc::TraceHas("Could not copy " + work + "\\sub to C:\\Trilogy\\Lib\\sub"));
  EXPECT_TRUE(sc::TraceHas("After copy " + work + "\\readme.txt to C:\\Trilogy\\Lib\\readme.txt"));
  EXPECT_TRUE(FileExists(sc::PackagePath("lib.zip"))) << "a run that failed keeps its package";
}

}  // namespace
