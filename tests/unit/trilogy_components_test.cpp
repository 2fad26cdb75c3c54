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

// These names are bound to positions in kTrilogyComponents. Reordering that table makes them mean
// other components without a compile error, so both must change together.
const TrilogyComponent& kDuDudazuDod = kTrilogyComponents[0];
const TrilogyComponent& kEngSvr = kTrilogyComponents[1];
const TrilogyComponent& kLib = kTrilogyComponents[2];
const TrilogyComponent& kScBackbone = kTrilogyComponents[3];
const TrilogyComponent& kScFormServer = kTrilogyComponents[5];

std::string Under(const std::string& sub) { return std::string(kRoot) + "\\" + sub; }

class TrilogyComponentsTest : public ::testing::Test {
 protected:
  // The component table holds pointers to the global folder strings, so assigning TrilogyFolders
  // and the work folder variables here redirects every step below kRoot. A test may change one of
  // these globals later, and the next Run sees the new value.
  void SetUp() override {
    rf::ResetRegistrations();
    ASSERT_TRUE(installation_.Make({"Qel Home\\install"}));
    installation_.UsePackageFolder();
    TrilogyFolders.lib = Under("Selling Chain\\Lib");
    TrilogyFolders.scBackbone = Under("Selling Chain\\SCBackbone");
    TrilogyFolders.scFormServer = Under("Form Server");
    TrilogyFolders.scDiagramServer = Under("Diagram Server");
    TrilogyFolders.engSvr = Under("Selling Chain\\engsvr");
    // The parents of this folder do not exist at first, so the step that makes its own folder has
    // to make the whole chain and not just the last level.
    TrilogyFolders.duDudazuDod = Under("new parent\\Selling Chain\\dududazudod");
    SbwizsrvWorkDir = Under("work\\sbwizsrv");
    EngsvrWorkDir = Under("work\\engsvr");
    LibWorkDir = Under("work\\lib");
    ScbkboneWorkDir = Under("work\\scbkbone");
    ScdgmsvrWorkDir = Under("work\\scdgmsvr");
    ScfrmsvrWorkDir = Under("work\\scfrmsvr");
  }
  // Registrations are kept in the registry, not below kRoot, so removing the test folder would not
  // take them away.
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
    // The capture must begin before the step and be stopped after it, or the START or END line
    // would be missing from the result.
    StdoutCapture out;
    CopyTrilogyComponent(component, *queue);
    return out.Stop();
  }
  // The steps write their trace into the package folder. A test that runs several steps gets the
  // entries of all of them, in the order they were written, unless it deletes the file in between.
  static std::vector<std::string> Trace() {
    return SplitTraceEntries(ReadFileBytes(Under("package\\qel_inst.trc")));
  }
  // The key of an entry is the full destination path; the value is the file's extension, which the
  // rule test below checks.
  static std::vector<std::string> Keys(const RegistrationQueue& queue) {
    std::vector<std::string> keys;
    for (const auto& entry : queue) keys.push_back(entry.first);
    return keys;
  }
  ScopedInstallation installation_{kRoot};
  // The log lies beside the root folder, not in it, so clearing folders below the root leaves it
  // alone.
  RegistrationLog log_{std::string(kRoot) + ".log"};
};

// The files a row lays out: the fixture servers by their old and new builds,
// the type library, a program stand-in, and a file that is none of them.
enum class Fixture { kNothing, kServerOld, kServerNew, kControlOld, kControlNew, kTypeLibrary,
                     kProgram, kPlainFile };

// A file that is no COM server, no type library and no program.
std::string PlainFile() { return Under("plain.bin"); }

std::string FixturePath(Fixture fixture) {
  switch (fixture) {
    case Fixture::kNothing: break;
    case Fixture::kServerOld: return rf::Path("server_old.dll");
    case Fixture::kServerNew: return rf::Path("server_new.dll");
    case Fixture::kControlOld: return rf::Path("control_old.dll");
    case Fixture::kControlNew: return rf::Path("control_new.dll");
    case Fixture::kTypeLibrary: return rf::Path("sbengine.tlb");
    case Fixture::kProgram: return rf::Standin("engsrv.exe");
    case Fixture::kPlainFile: return PlainFile();
  }
  return "";
}

// One file through one component's copy step: what the package brings, what
// stands at its destination before, and what the step does with the old copy.
struct UnregisterRow {
  const char* name;  // the test's name
  const TrilogyComponent* component;
  const char* file;  // its name in the work folder and at the destination
  Fixture fresh;     // the package's copy
  Fixture old;       // the old copy at the destination; kNothing: none
  bool folderThere;  // the destination folder is there before the step
  bool (*registerOld)(const std::string&);  // how the old copy was registered; nullptr: not
  // What the registration log shows of the unregistration, and the console line
  // before the step's dot; {dest} stands for the destination, {file} for the
  // file's name, {regasm} for the regasm stand-in.
  std::vector<std::string> log;
  const char* line;
  bool queued;  // the destination is queued for registration
};

void PrintTo(const UnregisterRow& row, std::ostream* out) { *out << row.name; }

const char kOk[] = "Unregister file: {dest}\n";
const char kFailed[] = "Failed to Unregister file: {dest}\n";
const char kNotLoaded[] = "ERROR: Cannot Unregister file - {dest}\nFailed to Unregister file: {dest}\n";
const std::vector<std::string> kNoLog;
const std::vector<std::string> kUnregisteredWithKey = {"DllUnregisterServer old {dest} key:present"};
const std::vector<std::string> kUnregisteredWithoutKey = {"DllUnregisterServer old {dest} key:absent"};
const std::vector<std::string> kUnregSwitch = {"{file}: \"{dest}\" /unreg", "  arg: /unreg"};
const std::vector<std::string> kUnregserverSwitch = {"{file}: \"{dest}\" -unregserver",
                                                     "  arg: -unregserver"};
const std::vector<std::string> kAssemblyUnregistered = {
    "regasm.exe: \"{regasm}\" /unregister \"{dest}\"", "  arg: /unregister", "  arg: {dest}"};

const auto kServer = &rf::RegisterServerFixture;
const auto kTypeLib = &rf::RegisterTypeLibFixture;
using F = Fixture;

const UnregisterRow kUnregisterRows[] = {
    // A DLL is queued only when an old copy was there and its unregistration
    // could be started, whatever regsvr32 answered.
    {"EngSvrDllWithoutAnOldCopyIsNotQueued", &kEngSvr, "Backbone.dll", F::kServerNew, F::kNothing,
     true, nullptr, kNoLog, "", false},
    {"EngSvrDllRegisteredIsUnregisteredAndQueued", &kEngSvr, "Backbone.dll", F::kServerNew,
     F::kServerOld, true, kServer, kUnregisteredWithKey, "", true},
    {"EngSvrDllOverANonServerIsQueued", &kEngSvr, "Backbone.dll", F::kServerNew, F::kPlainFile,
     true, nullptr, kNoLog, "", true},
    {"ScBackboneDllOverANonServerIsQueued", &kScBackbone, "Backbone.dll", F::kServerNew,
     F::kPlainFile, true, nullptr, kNoLog, "", true},
    {"LibDllRegisteredIsUnregisteredAndQueued", &kLib, "Backbone.dll", F::kServerNew,
     F::kServerOld, true, kServer, kUnregisteredWithKey, "", true},
    {"DuDudazuDodDllCopyWithoutItsKeyIsUnregisteredAndQueued", &kDuDudazuDod, "BACKBONE.DLL",
     F::kServerNew, F::kServerOld, true, nullptr, kUnregisteredWithoutKey, "", true},
    {"LibDllOfAnyNameRegisteredIsUnregisteredAndQueued", &kLib, "ZAZAvid.dll", F::kServerNew,
     F::kServerOld, true, kServer, kUnregisteredWithKey, "", true},
    {"LibSbwiz32WithoutAnOldCopyIsQueued", &kLib, "sbwiz32.dll", F::kServerNew, F::kNothing, true,
     nullptr, kNoLog, "", true},
    {"EngSvrSbwiz32WithoutAnOldCopyIsNotQueued", &kEngSvr, "sbwiz32.dll", F::kServerNew,
     F::kNothing, true, nullptr, kNoLog, "", false},
    {"LibZedadidWithoutAnOldCopyIsUnregisteredAsAnAssembly", &kLib, "ZEDadid.dll", F::kPlainFile,
     F::kNothing, true, nullptr, kAssemblyUnregistered, "", true},
    {"LibZedadidInAnyCaseIsUnregisteredAsAnAssembly", &kLib, "zedadid.DLL", F::kPlainFile,
     F::kPlainFile, true, nullptr, kAssemblyUnregistered, "", true},
    {"EngSvrZedadidIsLeftAlone", &kEngSvr, "ZEDadid.dll", F::kPlainFile, F::kNothing, true,
     nullptr, kNoLog, "", false},
    // Every OCX is queued; its line tells whether its unregistration was done.
    {"EngSvrOcxWithoutAnOldCopyFailsItsUnregistration", &kEngSvr, "Engine.ocx", F::kControlNew,
     F::kNothing, true, nullptr, kNoLog, kFailed, true},
    {"LibOcxWithoutAnOldCopyFailsItsUnregistration", &kLib, "Engine.ocx", F::kControlNew,
     F::kNothing, true, nullptr, kNoLog, kFailed, true},
    {"EngSvrOcxRegisteredIsUnregistered", &kEngSvr, "Engine.ocx", F::kControlNew, F::kControlOld,
     true, kServer, kUnregisteredWithKey, kOk, true},
    {"LibOcxInCapitalsRegisteredIsUnregistered", &kLib, "ENGINE.OCX", F::kControlNew,
     F::kControlOld, true, kServer, kUnregisteredWithKey, kOk, true},
    {"DuDudazuDodOcxRegisteredIsUnregistered", &kDuDudazuDod, "Engine.ocx", F::kControlNew,
     F::kControlOld, true, kServer, kUnregisteredWithKey, kOk, true},
    // sbengine.tlb only; its registration must be there to be removed.
    {"EngSvrTypeLibraryRegisteredIsUnregistered", &kEngSvr, "sbengine.tlb", F::kTypeLibrary,
     F::kTypeLibrary, true, kTypeLib, kNoLog, kOk, true},
    {"LibTypeLibraryCopyNotRegisteredFailsItsUnregistration", &kLib, "SBENGINE.TLB",
     F::kTypeLibrary, F::kTypeLibrary, true, nullptr, kNoLog, kFailed, true},
    {"DuDudazuDodTypeLibraryWithoutAnOldCopyOrFolderCannotBeLoaded", &kDuDudazuDod,
     "sbengine.tlb", F::kTypeLibrary, F::kNothing, false, nullptr, kNoLog, kNotLoaded, true},
    {"LibOtherTypeLibraryIsLeftAlone", &kLib, "Other.tlb", F::kTypeLibrary, F::kTypeLibrary, true,
     kTypeLib, kNoLog, "", false},
    // The components' own programs.
    {"EngSvrProgramInCapitalsIsUnregisteredByItsSwitch", &kEngSvr, "ENGSRV.EXE", F::kProgram,
     F::kProgram, true, nullptr, kUnregSwitch, "", true},
    {"LibEngsrvIsUnregisteredByItsSwitch", &kLib, "engsrv.exe", F::kProgram, F::kProgram, true,
     nullptr, kUnregSwitch, "", true},
    {"DuDudazuDodEngsrvIsLeftAlone", &kDuDudazuDod, "engsrv.exe", F::kProgram, F::kProgram, true,
     nullptr, kNoLog, "", false},
    {"LibDuDudazuDodProgramIsUnregisteredByItsSwitch", &kLib, "DUDudazuDod.exe", F::kProgram,
     F::kProgram, true, nullptr, kUnregserverSwitch, "", true},
    {"DuDudazuDodProgramIsQueuedWithoutAnUnregistration", &kDuDudazuDod, "DUDudazuDod.exe",
     F::kProgram, F::kProgram, true, nullptr, kNoLog, "", true},
    {"ScFormServerDuDudazuDodProgramIsLeftAlone", &kScFormServer, "DUDudazuDod.exe", F::kProgram,
     F::kProgram, true, nullptr, kNoLog, "", false},
    {"LibOtherProgramIsLeftAlone", &kLib, "Setup.exe", F::kProgram, F::kProgram, true, nullptr,
     kNoLog, "", false},
    {"LibPlainFileIsLeftAlone", &kLib, "notes.txt", F::kPlainFile, F::kPlainFile, true, nullptr,
     kNoLog, "", false},
};

// `text` with {dest}, {file} and {regasm} filled in.
std::string Fill(std::string text, const std::string& destination, const std::string& file,
                 const std::string& regasm) {
  const struct {
    const char* name;
    const std::string& value;
  } fields[] = {{"{dest}", destination}, {"{file}", file}, {"{regasm}", regasm}};
  for (const auto& field : fields) {
    const std::string name = field.name;
    for (size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + field.value.size())) {
      text.replace(at, name.size(), field.value);
    }
  }
  return text;
}

class TrilogyUnregisterRow : public TrilogyComponentsTest,
                             public ::testing::WithParamInterface<UnregisterRow> {};

TEST_P(TrilogyUnregisterRow, UnregistersAndQueuesAsTheComponentFileAndOldCopyDecide) {
  const UnregisterRow& row = GetParam();
  const TrilogyComponent& component = *row.component;
  const std::string destination = Destination(component, row.file);
  SCOPED_TRACE(destination);
  WriteFileBytes(PlainFile(), "not a server\r\n");
  ScopedAssemblyTool tool;
  AddNew(component, FixturePath(row.fresh), row.file);
  if (row.folderThere) MakeFolders(*component.destination);
  if (row.old != Fixture::kNothing) {
    CopyFileA(FixturePath(row.old).c_str(), destination.c_str(), FALSE);
  }
  if (row.registerOld) {
    ASSERT_TRUE(row.registerOld(destination));
  }
  log_.Clear();

  RegistrationQueue queue;
  const std::string out = Run(component, &queue);

  std::vector<std::string> seen;
  for (const std::string& line : row.log) {
    seen.push_back(Fill(line, destination, row.file, tool.path()));
  }
  EXPECT_EQ(log_.Lines(), seen);
  EXPECT_EQ(out, std::string(component.startLine) + "\n" +
                     Fill(row.line, destination, row.file, tool.path()) + ".\n" +
                     component.endLine + "\n");
  EXPECT_EQ(Keys(queue), row.queued ? std::vector<std::string>{destination}
                                    : std::vector<std::string>{});
  if (!queue.empty()) {
    const std::string name = row.file;
    EXPECT_EQ(queue.begin()->second, name.substr(name.rfind('.')));
  }
  EXPECT_EQ(ReadFileBytes(destination), ReadFileBytes(FixturePath(row.fresh)));
}

INSTANTIATE_TEST_SUITE_P(Rows, TrilogyUnregisterRow, ::testing::ValuesIn(kUnregisterRows),
                         [](const ::testing::TestParamInfo<UnregisterRow>& info) {
                           return std::string(info.param.name);
                         });

// What undoes an old copy's registration, by component, name and whether the
// old copy is there. In the Lib step an OCX without an old copy counts as not
// unregistered and regsvr32 is not asked (which, started on a missing file,
// would answer the same); the other steps ask it anyway.
TEST(TrilogyUnregisterRules, TheOldCopyDecidesForADllAndForAnOcxOfTheLibStep) {
  using U = TrilogyUnregister;
  // The rule depends on the component, the name and the old copy flag alone, so no files are laid
  // out. Backbone.dll in EngSvr gives kNone without an old copy and kServerQueueIfStarted with
  // one, which is what the first rows of the file test show from outside. The flag makes no
  // difference to engsrv.exe or ZEDadid.dll here: both are acted on without an old copy.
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
    // The casts make a failed comparison print the two values as plain numbers, since a scoped
    // enum does not convert to int by itself.
    EXPECT_EQ(static_cast<int>(TrilogyUnregisterFor(*row.component, row.name, row.oldCopy)),
              static_cast<int>(row.action))
        << *row.component->destination << " " << row.name << (row.oldCopy ? " (old copy)" : "");
  }
}

TEST_F(TrilogyComponentsTest, ConsoleShowsADotPerEntryWithItsLineRightAfterTheDotBefore) {
  // All three files hold the same COM server, yet only Engine.ocx gets a line: the step goes by
  // the name, not by the contents.
  for (const char* name : {"a.txt", "Engine.ocx", "b.txt"}) {
    AddNew(kEngSvr, rf::Path("control_new.dll"), name);
  }
  // The EngSvr step does not make its folder. Without this the copies would fail and the trace
  // check below would find other entries.
  MakeFolders(*kEngSvr.destination);
  // The entries in the order the file system gives them, as the step sees them.
  std::string dots;
  for (FolderWalker walker(*kEngSvr.workDir); walker.State() != WalkState::kEnded; walker.Next()) {
    // No old Engine.ocx exists, so its unregistration is reported as failed. In the order a.txt,
    // Engine.ocx, b.txt the row is a dot, the failure line with its line end, and then two dots.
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
  // "After copy " is 11 characters long. EngSvr traces a copy once, after it is done; the Lib step
  // also writes an entry before it.
  for (const std::string& entry : trace) EXPECT_EQ(entry.substr(0, 11), "After copy ") << entry;
}

TEST_F(TrilogyComponentsTest, WithoutAWorkFolderOnlyTheTwoLinesAndAnEmptyRowAppear) {
  // A folder that does not exist and an empty path must behave alike: nothing to walk, and no
  // error on the console or in the trace.
  for (const std::string& workDir : {Under("work\\never made"), std::string()}) {
    SbwizsrvWorkDir = workDir;
    RegistrationQueue queue;
    // The two line ends in a row are the end of the START line and the end of a row without dots.
    EXPECT_EQ(Run(kDuDudazuDod, &queue), "START: Copying Trilogy DUDudazuDod files...\n\n"
                                         "END: Copying Trilogy DUDudazuDod files...\n");
    EXPECT_TRUE(queue.empty());
    // Nothing to copy: not even the DUDudazuDod folder is made.
    EXPECT_FALSE(FolderExists(*kDuDudazuDod.destination));
  }
  // The trace is read after both runs, so neither of them may have written an entry.
  EXPECT_EQ(Trace(), std::vector<std::string>{});
}

TEST_F(TrilogyComponentsTest, OnlyTheDuDudazuDodStepMakesItsFolderAndACopyIntoNoFolderFails) {
  AddNew(kDuDudazuDod, rf::Path("sbengine.tlb"), "readme.txt");
  AddNew(kScBackbone, rf::Path("control_new.dll"), "Backbone.ocx");
  // A line of the tag file reads category, bar, file name, equals sign, version. The category must
  // be the one of the component: Y is booked under Y_Data and W under W_Data.
  WriteFileBytes(PackageTagPath, "Y|readme.txt=1.0\r\nW|Backbone.ocx=2.0\r\n");
  RegistrationQueue queue;
  Run(kDuDudazuDod, &queue);
  Run(kScBackbone, &queue);
  const std::string made = Destination(kDuDudazuDod, "readme.txt");
  const std::string notMade = Destination(kScBackbone, "Backbone.ocx");
  EXPECT_EQ(ReadFileBytes(made), ReadFileBytes(rf::Path("sbengine.tlb")));
  EXPECT_FALSE(FolderExists(*kScBackbone.destination));
  // The parent must be missing as well: a failed copy may not leave part of the destination path
  // behind.
  EXPECT_FALSE(FolderExists(Under("Selling Chain")));
  // The failed copy is traced and recorded, not booked, and still queued.
  const std::string source = *kScBackbone.workDir + "\\Backbone.ocx";
  // Entry 0 belongs to the successful copy of readme.txt, because the first step ran before this
  // one and traces one entry per copy.
  EXPECT_EQ(Trace()[1], "Could not copy " + source + " to " + notMade);
  EXPECT_EQ(RunFailures(), std::vector<std::string>{"could not copy " + source});
  // The booked value is the version, a hyphen and a stamp of the file. The stamp depends on the
  // file, so only the first four characters are compared.
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr\\Y_Data",
                         "readme.txt").substr(0, 4), "1.0-");
  EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr\\W_Data",
                              "Backbone.ocx"));
  // readme.txt is copied but needs no registration, so the OCX is the only entry.
  EXPECT_EQ(Keys(queue), std::vector<std::string>{notMade});
}

// The step copies files only. A sub-folder of the work folder, and a file
// whose destination is a folder, are failed copies that leave the installed
// folders as they are; the files beside them are still copied.
TEST_F(TrilogyComponentsTest, ASubFolderOrAFileOntoAFolderIsAFailedCopyThatRemovesNothing) {
  // Lib and ScBackbone are both run because they trace differently, Lib with an extra entry before
  // each copy, while the outcome for folders has to be the same.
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
    // Both categories give "sub" a version, so the missing registry value checked below comes from
    // the failed copy and not from a missing tag line.
    WriteFileBytes(PackageTagPath, "V|sub=1\r\nW|sub=1\r\n");

    RegistrationQueue queue;
    const std::string out = Run(*component, &queue);

    // The three dots stand for sub, config.ini and plain.txt: a failed copy gets its dot like any
    // other entry, and the console says nothing more about it.
    EXPECT_EQ(out, std::string(component->startLine) + "\n...\n" + component->endLine + "\n");
    // Only keep.txt may be listed. A copy that merged the sub-folder would add new.txt, and one
    // that replaced it would lose keep.txt.
    EXPECT_EQ(ListFolder(destination + "\\sub"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ListFolder(destination + "\\config.ini"), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(ReadFileBytes(destination + "\\plain.txt"), "plain");
    std::vector<std::string> failed;
    for (const std::string& entry : Trace()) {
      if (entry.compare(0, 15, "Could not copy ") == 0) failed.push_back(entry);
    }
    // The file system decides the order of the entries, so the failures are sorted before they are
    // compared.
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
    // Trace and failure list both grow from run to run. Without this reset the second component
    // would also count the failures of the first.
    RemovePath(Under("package\\qel_inst.trc"));
    ResetRunFailures();
  }
}

TEST_F(TrilogyComponentsTest, LibTracesEachCopyBeforeAndAfterAndBooksItUnderItsName) {
  AddNew(kLib, rf::Path("sbengine.tlb"), "sbwiz32.dll");
  MakeFolders(*kLib.destination);
  // Category and name differ in case from the component's "V" and the file's "sbwiz32.dll" and
  // must still match. The version is booked in upper case: "9.1a" becomes "9.1A".
  WriteFileBytes(PackageTagPath, "v|SBWIZ32.DLL=9.1a\r\n");
  RegistrationQueue queue;
  Run(kLib, &queue);
  const std::string source = *kLib.workDir + "\\sbwiz32.dll";
  const std::string destination = Destination(kLib, "sbwiz32.dll");
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "Before copy " + source + " to " + destination,
                         "After copy " + source + " to " + destination}));
  // The stamp is taken from the installed file after the copy, so it can be compared with what the
  // step booked.
  const std::string stamp = MakeFileStamp(destination);
  ASSERT_EQ(stamp.size(), 16u);
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr\\V_Data",
                         "sbwiz32.dll"), "9.1A-" + stamp);
  // The local tag file keeps the bare stamp, without the version that the registry value puts
  // before it. The default text makes a missing entry differ from an empty one, and 32 bytes hold
  // the 16 characters with their terminator.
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
