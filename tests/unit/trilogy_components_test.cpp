// The Trilogy component copy steps called in-process on laid-out work folders
// and component folders, against real regsvr32, the widl type library and the
// registration stand-ins: the unregister and queue rules per component, the
// console row of dots, the folders, failed copies and the bookkeeping.
#include "register/trilogy_components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/unpack_steps.h"
#include "deploy/bookkeeping.h"
#include "env/app_settings.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/folder_walker.h"
#include "framework/strings.h"
#include "register/trilogy_folders.h"
#include "tests/support/deploy_support.h"
#include "tests/support/held_file.h"
#include "tests/support/registration_support.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"
#include "trace/run_failures.h"

namespace rf = registration_fixture;

namespace {

const char kRoot[] = "C:\\Trilogy Steps Test";

const TrilogyComponent& kDuDudazuDod = kTrilogyComponents[0];
const TrilogyComponent& kEngSvr = kTrilogyComponents[1];
const TrilogyComponent& kLib = kTrilogyComponents[2];
const TrilogyComponent& kScBackbone = kTrilogyComponents[3];
const TrilogyComponent& kScFormServer = kTrilogyComponents[5];

std::string Under(const std::string& sub) { return std::string(kRoot) + "\\" + sub; }
std::string PathTail(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

class TrilogyComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rf::ResetRegistrations();
    ASSERT_TRUE(installation_.Make({"Qel Home\\install"}));
    installation_.UsePackageFolder();
    TrilogyFolders.lib = Under("Selling Chain\\Lib");
    TrilogyFolders.scBackbone = Under("Selling Chain\\SCBackbone");
    TrilogyFolders.scFormServer = Under("Form Server");
    TrilogyFolders.scDiagramServer = Under("Diagram Server");
    TrilogyFolders.engSvr = Under("Selling Chain\\engsvr");
    TrilogyFolders.duDudazuDod = Under("new parent\\Selling Chain\\dududazudod");
    SbwizsrvWorkDir = Under("work\\sbwizsrv");
    EngsvrWorkDir = Under("work\\engsvr");
    LibWorkDir = Under("work\\lib");
    ScbkboneWorkDir = Under("work\\scbkbone");
    ScdgmsvrWorkDir = Under("work\\scdgmsvr");
    ScfrmsvrWorkDir = Under("work\\scfrmsvr");
  }
  void TearDown() override {
    rf::ResetRegistrations();
  }
  // Copies a fixture into the component's work folder under `name`.
  static void AddNew(const TrilogyComponent& component, const std::string& fixture,
                     const std::string& name) {
    MakeFolders(*component.workDir);
    CopyFileA(fixture.c_str(), (*component.workDir + "\\" + name).c_str(), FALSE);
  }
  static std::string Destination(const TrilogyComponent& component, const std::string& name) {
    return *component.destination + "\\" + name;
  }
  // Runs the step with a fresh queue; returns the console output.
  static std::string Run(const TrilogyComponent& component, RegistrationQueue* queue) {
    StdoutCapture out;
    CopyTrilogyComponent(component, *queue);
    return out.Stop();
  }
  static std::vector<std::string> Trace() {
    return SplitTraceEntries(ReadFileBytes(Under("package\\qel_inst.trc")));
  }
  static std::vector<std::string> Keys(const RegistrationQueue& queue) {
    std::vector<std::string> keys;
    for (const auto& entry : queue) keys.push_back(entry.first);
    return keys;
  }
  ScopedInstallation installation_{kRoot};
  RegistrationLog log_{std::string(kRoot) + ".log"};
};

// What stands in the component's folder before the step.
enum class Old { kNone, kCopy, kRegistered, kNotAServer };
// What the log shows of the unregistration.
enum class Seen { kNothing, kServerUnregistered, kUnregSwitch, kUnregserverSwitch, kAssembly };

struct Kind {
  std::string newFile;
  std::string oldFile;
};

// A file that is no COM server, no type library and no program.
std::string PlainFile() { return Under("plain.bin"); }

// The fixtures a file name stands for: servers by their old and new builds.
Kind KindOf(const std::string& name) {
  const std::string ext = name.substr(name.rfind('.'));
  if (EqualsNoCase(ext, ".ocx")) return {rf::Path("control_new.dll"), rf::Path("control_old.dll")};
  if (EqualsNoCase(ext, ".tlb")) return {rf::Path("sbengine.tlb"), rf::Path("sbengine.tlb")};
  if (EqualsNoCase(ext, ".exe")) return {rf::Standin("engsrv.exe"), rf::Standin("engsrv.exe")};
  if (EqualsNoCase(name, "ZEDadid.dll")) return {PlainFile(), PlainFile()};
  if (EqualsNoCase(ext, ".dll")) return {rf::Path("server_new.dll"), rf::Path("server_old.dll")};
  return {PlainFile(), PlainFile()};
}

TEST_F(TrilogyComponentsTest, UnregisterAndQueueRulesPerComponentFileAndOldCopy) {
  struct Row {
    const TrilogyComponent* component;
    const char* name;
    Old old;
    Seen seen;
    const char* line;  // %s: the destination
    bool queued;
  };
  const char* kOk = "Unregister file: %s\n";
  const char* kFailed = "Failed to Unregister file: %s\n";
  const char* kNotLoaded = "ERROR: Cannot Unregister file - %s\nFailed to Unregister file: %s\n";
  const std::vector<Row> rows = {
      // A DLL is queued only when an old copy was there and its unregistration
      // could be started, whatever regsvr32 answered.
      {&kEngSvr, "Backbone.dll", Old::kNone, Seen::kNothing, "", false},
      {&kEngSvr, "Backbone.dll", Old::kRegistered, Seen::kServerUnregistered, "", true},
      {&kEngSvr, "Backbone.dll", Old::kNotAServer, Seen::kNothing, "", true},
      {&kScBackbone, "Backbone.dll", Old::kNotAServer, Seen::kNothing, "", true},
      {&kLib, "Backbone.dll", Old::kRegistered, Seen::kServerUnregistered, "", true},
      {&kDuDudazuDod, "BACKBONE.DLL", Old::kCopy, Seen::kServerUnregistered, "", true},
      {&kLib, "ZAZAvid.dll", Old::kRegistered, Seen::kServerUnregistered, "", true},
      {&kLib, "sbwiz32.dll", Old::kNone, Seen::kNothing, "", true},
      {&kEngSvr, "sbwiz32.dll", Old::kNone, Seen::kNothing, "", false},
      {&kLib, "ZEDadid.dll", Old::kNone, Seen::kAssembly, "", true},
      {&kLib, "zedadid.DLL", Old::kCopy, Seen::kAssembly, "", true},
      {&kEngSvr, "ZEDadid.dll", Old::kNone, Seen::kNothing, "", false},
      // Every OCX is queued; its line tells whether its unregistration was done.
      {&kEngSvr, "Engine.ocx", Old::kNone, Seen::kNothing, kFailed, true},
      {&kLib, "Engine.ocx", Old::kNone, Seen::kNothing, kFailed, true},
      {&kEngSvr, "Engine.ocx", Old::kRegistered, Seen::kServerUnregistered, kOk, true},
      {&kLib, "ENGINE.OCX", Old::kRegistered, Seen::kServerUnregistered, kOk, true},
      {&kDuDudazuDod, "Engine.ocx", Old::kRegistered, Seen::kServerUnregistered, kOk, true},
      // sbengine.tlb only; its registration must be there to be removed.
      {&kEngSvr, "sbengine.tlb", Old::kRegistered, Seen::kNothing, kOk, true},
      {&kLib, "SBENGINE.TLB", Old::kCopy, Seen::kNothing, kFailed, true},
      {&kDuDudazuDod, "sbengine.tlb", Old::kNone, Seen::kNothing, kNotLoaded, true},
      {&kLib, "Other.tlb", Old::kRegistered, Seen::kNothing, "", false},
      // The components' own programs.
      {&kEngSvr, "ENGSRV.EXE", Old::kCopy, Seen::kUnregSwitch, "", true},
      {&kLib, "engsrv.exe", Old::kCopy, Seen::kUnregSwitch, "", true},
      {&kDuDudazuDod, "engsrv.exe", Old::kCopy, Seen::kNothing, "", false},
      {&kLib, "DUDudazuDod.exe", Old::kCopy, Seen::kUnregserverSwitch, "", true},
      {&kDuDudazuDod, "DUDudazuDod.exe", Old::kCopy, Seen::kNothing, "", true},
      {&kScFormServer, "DUDudazuDod.exe", Old::kCopy, Seen::kNothing, "", false},
      {&kLib, "Setup.exe", Old::kCopy, Seen::kNothing, "", false},
      {&kLib, "notes.txt", Old::kCopy, Seen::kNothing, "", false},
  };
  WriteFileBytes(PlainFile(), "not a server\r\n");
  ScopedAssemblyTool tool;
  for (const Row& row : rows) {
    const TrilogyComponent& component = *row.component;
    const std::string destination = Destination(component, row.name);
    SCOPED_TRACE(destination);
    RemovePath(Under("work"));
    RemovePath(*component.destination);
    rf::ResetRegistrations();
    const Kind kind = KindOf(row.name);
    AddNew(component, kind.newFile, row.name);
    if (row.old != Old::kNone) {
      MakeFolders(*component.destination);
      const std::string old = row.old == Old::kNotAServer ? PlainFile() : kind.oldFile;
      CopyFileA(old.c_str(), destination.c_str(), FALSE);
      if (row.old == Old::kRegistered && EqualsNoCase(PathTail(old), "sbengine.tlb")) {
        ASSERT_TRUE(rf::RegisterTypeLibFixture(destination));
      } else if (row.old == Old::kRegistered) {
        ASSERT_TRUE(rf::RegisterServerFixture(destination));
      }
    } else if (&component != &kDuDudazuDod) {
      MakeFolders(*component.destination);
    }
    log_.Clear();

    RegistrationQueue queue;
    const std::string out = Run(component, &queue);

    std::vector<std::string> seen;
    const std::string name = row.name;
    switch (row.seen) {
      case Seen::kNothing: break;
      case Seen::kServerUnregistered:
        seen = {"DllUnregisterServer old " + destination + " key:" +
                (row.old == Old::kRegistered ? "present" : "absent")};
        break;
      case Seen::kUnregSwitch:
        seen = {name + ": \"" + destination + "\" /unreg", "  arg: /unreg"};
        break;
      case Seen::kUnregserverSwitch:
        seen = {name + ": \"" + destination + "\" -unregserver", "  arg: -unregserver"};
        break;
      case Seen::kAssembly:
        seen = {"regasm.exe: \"" + tool.path() + "\" /unregister \"" + destination + "\"",
                "  arg: /unregister", "  arg: " + destination};
        break;
    }
    EXPECT_EQ(log_.Lines(), seen);
    char line[1024] = {};
    snprintf(line, sizeof(line), row.line, destination.c_str(), destination.c_str());
    EXPECT_EQ(out, std::string(component.startLine) + "\n" + line + ".\n" + component.endLine + "\n");
    EXPECT_EQ(Keys(queue), row.queued ? std::vector<std::string>{destination}
                                      : std::vector<std::string>{});
    if (!queue.empty()) {
      EXPECT_EQ(queue.begin()->second, name.substr(name.rfind('.')));
    }
    EXPECT_EQ(ReadFileBytes(destination), ReadFileBytes(kind.newFile));
  }
}

// What undoes an old copy's registration, by component, name and whether the
// old copy is there. In the Lib step an OCX without an old copy counts as not
// unregistered and regsvr32 is not asked (which, started on a missing file,
// would answer the same); the other steps ask it anyway.
TEST(TrilogyUnregisterRules, TheOldCopyDecidesForADllAndForAnOcxOfTheLibStep) {
  using U = TrilogyUnregister;
  const struct {
    const TrilogyComponent* component;
    const char* name;
    bool oldCopy;
    U action;
  } rows[] = {
      {&kLib, "Engine.ocx", false, U::kNoOldCopyFailed},
      {&kLib, "ENGINE.OCX", true, U::kServerWithLine},
      {&kEngSvr, "Engine.ocx", false, U::kServerWithLine},
      {&kScBackbone, "Engine.ocx", false, U::kServerWithLine},
      {&kScFormServer, "Engine.ocx", false, U::kServerWithLine},
      {&kDuDudazuDod, "Engine.ocx", false, U::kServerWithLine},
      {&kEngSvr, "Backbone.dll", false, U::kNone},
      {&kLib, "Backbone.dll", false, U::kNone},
      {&kEngSvr, "Backbone.dll", true, U::kServerQueueIfStarted},
      {&kLib, "ZEDadid.dll", false, U::kAssemblyAndQueue},
      {&kLib, "sbengine.tlb", false, U::kTypeLibraryWithLine},
      {&kEngSvr, "engsrv.exe", false, U::kUnregSwitch},
      {&kLib, "notes.txt", true, U::kNone},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(static_cast<int>(TrilogyUnregisterFor(*row.component, row.name, row.oldCopy)),
              static_cast<int>(row.action))
        << *row.component->destination << " " << row.name << (row.oldCopy ? " (old copy)" : "");
  }
}

TEST_F(TrilogyComponentsTest, ConsoleShowsADotPerEntryWithItsLineRightAfterTheDotBefore) {
  for (const char* name : {"a.txt", "Engine.ocx", "b.txt"}) {
    AddNew(kEngSvr, rf::Path("control_new.dll"), name);
  }
  MakeFolders(*kEngSvr.destination);
  // The entries in the order the file system gives them, as the step sees them.
  std::string dots;
  for (FolderWalker walker(*kEngSvr.workDir); walker.State() != WalkState::kEnded; walker.Next()) {
    if (walker.Name() == "Engine.ocx") {
      dots += "Failed to Unregister file: " + Destination(kEngSvr, "Engine.ocx") + "\n";
    }
    dots += ".";
  }
  RegistrationQueue queue;
  EXPECT_EQ(Run(kEngSvr, &queue), "START: Copying Trilogy EngSvr files...\n" + dots +
                                      "\nEND: Copying Trilogy EngSvr files...\n");
  // The trace holds the copies only: START and END are console lines.
  std::vector<std::string> trace = Trace();
  ASSERT_EQ(trace.size(), 3u);
  for (const std::string& entry : trace) EXPECT_EQ(entry.substr(0, 11), "After copy ") << entry;
}

TEST_F(TrilogyComponentsTest, WithoutAWorkFolderOnlyTheTwoLinesAndAnEmptyRowAppear) {
  for (const std::string& workDir : {Under("work\\never made"), std::string()}) {
    SbwizsrvWorkDir = workDir;
    RegistrationQueue queue;
    EXPECT_EQ(Run(kDuDudazuDod, &queue), "START: Copying Trilogy DUDudazuDod files...\n\n"
                                         "END: Copying Trilogy DUDudazuDod files...\n");
    EXPECT_TRUE(queue.empty());
    // Nothing to copy: not even the DUDudazuDod folder is made.
    EXPECT_FALSE(FolderExists(*kDuDudazuDod.destination));
  }
  EXPECT_EQ(Trace(), std::vector<std::string>{});
}

TEST_F(TrilogyComponentsTest, OnlyTheDuDudazuDodStepMakesItsFolderAndACopyIntoNoFolderFails) {
  AddNew(kDuDudazuDod, rf::Path("sbengine.tlb"), "readme.txt");
  AddNew(kScBackbone, rf::Path("control_new.dll"), "Backbone.ocx");
  WriteFileBytes(PackageTagPath, "Y|readme.txt=1.0\r\nW|Backbone.ocx=2.0\r\n");
  RegistrationQueue queue;
  Run(kDuDudazuDod, &queue);
  Run(kScBackbone, &queue);
  const std::string made = Destination(kDuDudazuDod, "readme.txt");
  const std::string notMade = Destination(kScBackbone, "Backbone.ocx");
  EXPECT_EQ(ReadFileBytes(made), ReadFileBytes(rf::Path("sbengine.tlb")));
  EXPECT_FALSE(FolderExists(*kScBackbone.destination));
  EXPECT_FALSE(FolderExists(Under("Selling Chain")));
  // The failed copy is traced and recorded, not booked, and still queued.
  const std::string source = *kScBackbone.workDir + "\\Backbone.ocx";
  EXPECT_EQ(Trace()[1], "Could not copy " + source + " to " + notMade);
  EXPECT_EQ(RunFailures(), std::vector<std::string>{"could not copy " + source});
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr\\Y_Data",
                         "readme.txt").substr(0, 4), "1.0-");
  EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr\\W_Data",
                              "Backbone.ocx"));
  EXPECT_EQ(Keys(queue), std::vector<std::string>{notMade});
}

// The step copies files only. A sub-folder of the work folder, and a file
// whose destination is a folder, are failed copies that leave the installed
// folders as they are; the files beside them are still copied.
TEST_F(TrilogyComponentsTest, ASubFolderOrAFileOntoAFolderIsAFailedCopyThatRemovesNothing) {
  for (const TrilogyComponent* component : {&kLib, &kScBackbone}) {
    const std::string work = *component->workDir;
    SCOPED_TRACE(work);
    MakeFolders(work + "\\sub");
    WriteFileBytes(work + "\\sub\\new.txt", "new");
    WriteFileBytes(work + "\\config.ini", "new config");
    WriteFileBytes(work + "\\plain.txt", "plain");
    const std::string destination = *component->destination;
    MakeFolders(destination + "\\sub");
    WriteFileBytes(destination + "\\sub\\keep.txt", "installed");
    MakeFolders(destination + "\\config.ini");
    WriteFileBytes(destination + "\\config.ini\\keep.txt", "installed");
    WriteFileBytes(PackageTagPath, "V|sub=1\r\nW|sub=1\r\n");

    RegistrationQueue queue;
    const std::string out = Run(*component, &queue);

    EXPECT_EQ(out, std::string(component->startLine) + "\n...\n" + component->endLine + "\n");
    EXPECT_EQ(ListFolder(destination + "\\sub"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ListFolder(destination + "\\config.ini"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ReadFileBytes(destination + "\\plain.txt"), "plain");
    std::vector<std::string> failed;
    for (const std::string& entry : Trace()) {
      if (entry.compare(0, 15, "Could not copy ") == 0) failed.push_back(entry);
    }
    std::sort(failed.begin(), failed.end());
    EXPECT_EQ(failed, (std::vector<std::string>{
                          "Could not copy " + work + "\\config.ini to " + destination + "\\config.ini",
                          "Could not copy " + work + "\\sub to " + destination + "\\sub"}));
    EXPECT_EQ(RunFailures().size(), 2u);
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE,
                                std::string("Software\\QelConfigurator\\Model_Svr\\") +
                                    component->category + "_Data",
                                "sub"));
    EXPECT_TRUE(queue.empty());
    RemovePath(Under("package\\qel_inst.trc"));
    ResetRunFailures();
  }
}

TEST_F(TrilogyComponentsTest, LibTracesEachCopyBeforeAndAfterAndBooksItUnderItsName) {
  AddNew(kLib, rf::Path("sbengine.tlb"), "sbwiz32.dll");
  MakeFolders(*kLib.destination);
  WriteFileBytes(PackageTagPath, "v|SBWIZ32.DLL=9.1a\r\n");
  RegistrationQueue queue;
  Run(kLib, &queue);
  const std::string source = *kLib.workDir + "\\sbwiz32.dll";
  const std::string destination = Destination(kLib, "sbwiz32.dll");
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "Before copy " + source + " to " + destination,
                         "After copy " + source + " to " + destination}));
  const std::string stamp = MakeFileStamp(destination);
  ASSERT_EQ(stamp.size(), 16u);
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr\\V_Data",
                         "sbwiz32.dll"), "9.1A-" + stamp);
  char local[32] = {};
  GetPrivateProfileStringA("V_Data", "sbwiz32.dll", "<none>", local, sizeof(local),
                           (GetHomeDir("\\install\\") + "LocalTag.dat").c_str());
  EXPECT_EQ(local, stamp);
}

// A runtime file whose new copy could not be put in place keeps the record of
// the copy that stays: the registry value and the LocalTag.dat stamp of the
// earlier installation, in every component.
TEST_F(TrilogyComponentsTest, ACopyThatFailsKeepsTheOldRecordOfTheFileThatStays) {
  const std::string localTags = GetHomeDir("\\install\\") + "LocalTag.dat";
  for (const TrilogyComponent& component : kTrilogyComponents) {
    SCOPED_TRACE(*component.workDir);
    const std::string section = std::string(1, component.category) + "_Data";
    const std::string key = std::string("Software\\QelConfigurator\\Model_Svr\\") + section;
    const std::string installed = Destination(component, "config.ini");
    MakeFolders(*component.destination);
    ASSERT_TRUE(WriteFileBytes(installed, "installed config"));
    const std::string oldStamp = MakeFileStamp(installed);
    ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, key, "config.ini", "3.1-" + oldStamp));
    WritePrivateProfileStringA(section.c_str(), "config.ini", oldStamp.c_str(), localTags.c_str());
    MakeFolders(*component.workDir);
    WriteFileBytes(*component.workDir + "\\config.ini", "new config");
    WriteFileBytes(PackageTagPath, std::string(1, component.category) + "|config.ini=3.2\r\n");
    ResetBookkeeping();

    ScopedHandle held = HoldFile(installed, GENERIC_READ | GENERIC_WRITE);
    ASSERT_TRUE(held.valid());
    RegistrationQueue queue;
    Run(component, &queue);
    held.reset();

    EXPECT_EQ(ReadFileBytes(installed), "installed config");
    EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, key, "config.ini"), "3.1-" + oldStamp);
    char local[32] = {};
    GetPrivateProfileStringA(section.c_str(), "config.ini", "<none>", local, sizeof(local),
                             localTags.c_str());
    EXPECT_EQ(local, oldStamp);
    EXPECT_TRUE(RecordedTags().empty());
    EXPECT_EQ(RunFailures().size(), 1u);
    RemovePath(*component.workDir);
    RemovePath(Under("package\\qel_inst.trc"));
    ResetRunFailures();
  }
}

}  // namespace
