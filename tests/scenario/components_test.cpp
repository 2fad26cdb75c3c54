// Real runs of qel_inst.exe over packages of Info-ZIP archives that carry the
// application's components: the programs, help, bitmap and data files in bin,
// the support files in the Trilogy Lib folder, the model folders and the
// obsolete ones, the price lists handed to the stand-in loader, the product
// help, and a file held open in every kind of step, which stops the run before
// its first change.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/package_contract.h"
#include "deploy/bookkeeping.h"
#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/box_watcher.h"
#include "tests/support/held_file.h"
#include "tests/support/run_output.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/snapshots.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

const char kLoaderHome[] = "C:\\Loader Home";   // the run's current folder, with the loader
const char kLoaderPath[] = "C:\\Loader Path";   // a PATH folder
const char kNoLoader[] = "C:\\Loader Absent";   // a current folder without it
const char kLoaderLog[] = "C:\\loader runs.log";
const char kSellingChainKey[] = "Software\\Trilogy\\Selling Chain";
const char kFixtureText[] = " of the component fixtures\r\n";

const char kFullTags[] =
    "I|cfgapp.zip=5.2.0\r\nI|plstadmn.zip=5.2.1\r\nI|help.zip=5.2.2\r\nI|tesmarq.zip=5.2.3\r\n"
    "I|KVRHELP.ZIP=5.2.4\r\nD|rates.dat=1.1\r\nD|forms=1.2\r\nS|scsupport.dll=3.1\r\n"
    "S|trilogy.cfg=3.2\r\nC|QRS3.ZIP=7.3\r\nC|QRS.ZIP=7.0\r\nC|PX.ZIP=7.5\r\nC|QRS0.ZIP=7.9\r\n";

class ComponentScenario : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    sc::Reset();
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
    for (const char* path : {kLoaderHome, kLoaderPath, kNoLoader, kLoaderLog}) RemovePath(path);
  }
  // A clean machine with the loader in kLoaderHome, the runs' usual current
  // folder, and an empty kNoLoader.
  static void Start() {
    Clean();
    MakeFolders(kNoLoader);
    PlaceLoader(kLoaderHome);
  }
  static void PlaceLoader(const std::string& folder) {
    MakeFolders(folder);
    ASSERT_TRUE(CopyFileA((FixtureDir() + "\\standins\\qeldownload.exe").c_str(),
                          (folder + "\\qeldownload.exe").c_str(), FALSE));
  }
  // A main installation with the application's price-list loader in its bin
  // folder, and a package holding the given component fixtures (fixture name,
  // name in the package) and the tag file.
  static void LayOut(const std::vector<std::pair<std::string, std::string>>& archives,
                     const std::string& tags) {
    sc::LayOutMainInstallation();
    PlaceLoader(sc::HomePath("bin"));
    sc::LayOutPackage();
    for (const auto& archive : archives) {
      sc::AddPackageFile("components\\" + archive.first, archive.second);
    }
    WriteFileBytes(sc::PackagePath("package.tag"), tags);
  }
  static void LayOutFullPackage() {
    LayOut({{"install.zip", "install.zip"}, {"qel_data.zip", "qel_data.zip"},
            {"support.zip", "support.zip"}, {"model.zip", "model.zip"},
            {"plist_both.zip", "plist_data.zip"}},
           kFullTags);
    MakeFolders("C:\\Trilogy\\Lib");
  }
  static sc::RunResult RunIn(const std::string& currentDir = kLoaderHome) {
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")), currentDir);
  }
  // Paths as the installer names them: below the short form of the home folder.
  static std::string Bin(const std::string& name) { return sc::HomeDir() + "\\bin\\" + name; }
  static std::string Config(const std::string& name) { return sc::HomeDir() + "\\config\\" + name; }
  static std::string Content(const std::string& name) { return name + kFixtureText; }
  const std::string savedPath_ = GetEnvironment("PATH");
  ScopedEnvironment loaderLog_{"QEL_STANDIN_LOG", kLoaderLog};
};

// The full package over a main installation whose cfgapp.exe is read-only:
// one run for the suite, whose console, files, records, trace and loader log
// each test reads.
class FullComponentPackage : public ComponentScenario {
 protected:
  static void SetUpTestSuite() {
    suiteLoaderLog_ = std::make_unique<ScopedEnvironment>("QEL_STANDIN_LOG", kLoaderLog);
    Start();
    LayOutFullPackage();
    WriteFileBytes(sc::HomePath("bin\\cfgapp.exe"), "cfgapp.exe of an earlier installation");
    SetFileAttributesA(sc::HomePath("bin\\cfgapp.exe").c_str(), FILE_ATTRIBUTE_READONLY);

    run_ = RunIn();

    trace_ = sc::TraceEntries();
  }
  static void TearDownTestSuite() {
    Clean();
    suiteLoaderLog_.reset();
  }
  // What the run left stays until the suite ends; each test needs a run that
  // completed.
  void SetUp() override { ASSERT_EQ(run_.exitCode, 0u) << run_.out; }
  void TearDown() override {}

  static std::unique_ptr<ScopedEnvironment> suiteLoaderLog_;
  static sc::RunResult run_;
  static std::vector<std::string> trace_;
};

std::unique_ptr<ScopedEnvironment> FullComponentPackage::suiteLoaderLog_;
sc::RunResult FullComponentPackage::run_;
std::vector<std::string> FullComponentPackage::trace_;

TEST_F(FullComponentPackage, StepsReportInTheRunsOrderWithoutABox) {
  EXPECT_TRUE(run_.boxes.empty());
  EXPECT_EQ(sc::LinesFromTo(SplitLines(run_.out), "Copied install files.", kHelpEnd),
            (std::vector<std::string>{
                "Copied install files.", "Copied cfgapp.exe.", "Copied plstadmn.exe.",
                "Copied help files.", "Copied tesmarq.bmp.", "Copied qel data files.",
                "Copied model files.", "Copied support files.", "Processing plist files.",
                kPriceListStart, kPriceListEnd, kPriceListStart, kPriceListEnd, kHelpStart,
                kHelpEnd}))
      << run_.out;
  EXPECT_EQ(trace_.back(), "End Trace");
}

// Everything in bin, the read-only cfgapp.exe replaced; the product help
// archive is unzipped there as it is; the support files in the Trilogy Lib
// folder, the models below config, the price-list template in data.
TEST_F(FullComponentPackage, EveryComponentLandsInItsFolder) {
  EXPECT_EQ(ListFolder(sc::HomePath("bin")),
            (std::vector<std::string>{"Tqconfig.dll", "cfgapp.cnt", "cfgapp.exe", "cfgapp.hlp",
                                      "forms", "howto", "kvr", "kvrhelp.chm", "plstadmn.exe",
                                      "qeldownload.exe", "rates.dat", "regions.txt",
                                      "tesmarq.bmp"}));
  for (const char* file : {"cfgapp.exe", "plstadmn.exe", "tesmarq.bmp", "cfgapp.hlp",
                           "howto\\start.htm", "forms\\order.frm", "kvr\\index.htm"}) {
    const std::string name = std::string(file).substr(std::string(file).rfind('\\') + 1);
    EXPECT_EQ(ReadFileBytes(sc::HomePath(std::string("bin\\") + file)), Content(name)) << file;
  }
  EXPECT_EQ(ListFolder("C:\\Trilogy\\Lib"), (std::vector<std::string>{"scsupport.dll", "trilogy.cfg"}));
  EXPECT_EQ(ListFolder(sc::HomePath("config")), (std::vector<std::string>{"PX", "QRS"}));
  EXPECT_EQ(ListFolder(sc::HomePath("config\\QRS")),
            (std::vector<std::string>{"qrs.mdl", "qrs_new.mdl", "rules"}));
  EXPECT_EQ(ReadFileBytes(sc::HomePath("data\\Ref\\template\\plist.zip")).substr(0, 2), "PK");
}

// The bookkeeping: components by their archive, data files with stamps,
// support files, models and the product help by their tag value only.
TEST_F(FullComponentPackage, RecordsEachTaggedComponentAsItsKindIsRecorded) {
  struct Record {
    const char* section;
    const char* item;
    std::string file;  // the deployed file whose stamp is recorded, or empty
    const char* tag;
  } records[] = {
      {"I_Data", "cfgapp.zip", Bin("cfgapp.exe"), "5.2.0"},
      {"I_Data", "plstadmn.zip", Bin("plstadmn.exe"), "5.2.1"},
      {"I_Data", "help.zip", Bin("cfgapp.hlp"), "5.2.2"},
      {"I_Data", "tesmarq.zip", Bin("tesmarq.bmp"), "5.2.3"},
      {"I_Data", "KVRHELP.ZIP", "", "5.2.4"},
      {"D_Data", "rates.dat", Bin("rates.dat"), "1.1"},
      {"D_Data", "forms", Bin("forms"), "1.2"},
      {"S_Data", "scsupport.dll", "", "3.1"},
      {"S_Data", "trilogy.cfg", "", "3.2"},
      {"C_Data", "QRS3.ZIP", "", "7.3"},
      {"C_Data", "QRS.ZIP", "", "7.0"},
      {"C_Data", "PX.ZIP", "", "7.5"},
  };
  for (const Record& r : records) {
    SCOPED_TRACE(r.item);
    if (r.file.empty()) {
      EXPECT_EQ(sc::DeployRecord(r.section, r.item), r.tag);
      EXPECT_EQ(sc::LocalDeployRecord(r.section, r.item), "<none>");
    } else {
      const std::string stamp = MakeFileStamp(r.file);
      ASSERT_EQ(stamp.size(), 16u);
      EXPECT_EQ(sc::DeployRecord(r.section, r.item), std::string(r.tag) + "-" + stamp);
      EXPECT_EQ(sc::LocalDeployRecord(r.section, r.item), stamp);
    }
  }
  EXPECT_EQ(sc::DeployRecord("D_Data", "regions.txt"), "<none>");  // not in the tag file
  EXPECT_EQ(sc::DeployRecord("C_Data", "QRS0.ZIP"), "<none>");     // matches no product line
}

// Each copy is traced from the work folder of its archive.
TEST_F(FullComponentPackage, CopiesAreTracedFromTheWorkFoldersOfTheirArchives) {
  std::vector<std::string> copies;
  for (const std::string& entry : trace_) {
    if (sc::StartsWith(entry, "After copy ")) copies.push_back(entry);
  }
  std::sort(copies.begin(), copies.end());
  auto copy = [](const std::string& workDir, const std::string& name, const std::string& to) {
    return "After copy " + workDir + "\\" + name + " to " + to + "\\" + name;
  };
  const std::string bin = sc::HomeDir() + "\\bin";
  std::vector<std::string> expected = {
      copy(sc::WorkDirOf("cfgapp.zip"), "cfgapp.exe", bin),
      copy(sc::WorkDirOf("plstadmn.zip"), "plstadmn.exe", bin),
      copy(sc::WorkDirOf("tesmarq.zip"), "tesmarq.bmp", bin),
      copy(sc::WorkDirOf("help.zip"), "cfgapp.hlp", bin),
      copy(sc::WorkDirOf("help.zip"), "cfgapp.cnt", bin),
      copy(sc::WorkDirOf("help.zip"), "howto", bin),
      copy(sc::WorkDirOf("qel_data.zip"), "rates.dat", bin),
      copy(sc::WorkDirOf("qel_data.zip"), "regions.txt", bin),
      copy(sc::WorkDirOf("qel_data.zip"), "forms", bin),
      copy(sc::WorkDirOf("support.zip"), "scsupport.dll", "C:\\Trilogy\\Lib"),
      copy(sc::WorkDirOf("support.zip"), "trilogy.cfg", "C:\\Trilogy\\Lib"),
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(copies, expected);
  EXPECT_TRUE(sc::TraceHas("After pkunzip " + sc::WorkDirOf("install.zip") + "\\KVRHELP.ZIP to " +
                           bin));
}

// The application's loader in bin ran twice, in the run's current folder, npl
// first, each on its prepared copy.
TEST_F(FullComponentPackage, TheApplicationsLoaderLoadsBothPriceListsNplFirst) {
  const std::string prices = sc::WorkDirOf("plist_data.zip");
  const std::string homeBin = sc::HomePath("bin");
  EXPECT_EQ(sc::LoaderRuns(kLoaderLog),
            (std::vector<std::vector<std::string>>{
                sc::LoaderRun(homeBin, "qeldownload.exe -I \"" + prices + "\\nplfull.zip\"",
                              {"-I", prices + "\\nplfull.zip"}, kLoaderHome, "zip npl_prices.txt"),
                sc::LoaderRun(homeBin, "qeldownload.exe -I -Y \"" + prices + "\\aplfull.zip\"",
                              {"-I", "-Y", prices + "\\aplfull.zip"}, kLoaderHome,
                              "zip apl_prices.txt")}));
}

TEST_F(ComponentScenario, ModelArchivesGoToTheirFoldersAndObsoleteFoldersAreRemoved) {
  LayOut({{"model.zip", "model.zip"}}, kFullTags);
  // A runtime archive too: the obsolete folders go after the runtime upgrade.
  sc::AddPackageFile("register\\runtime_folder\\lib.zip", "lib.zip");
  for (size_t i = 0; i < kObsoleteModelDirCount; ++i) {
    if (i % 3 == 2) continue;  // every third obsolete folder was never there
    const char* folder = ObsoleteModelDirTable[i].folder;
    const std::string model = sc::HomePath(std::string("config\\") + folder + "\\rules\\old.mdl");
    MakeFolders(model.substr(0, model.rfind('\\')));
    WriteFileBytes(model, "model of a product line that is gone");
    SetFileAttributesA(model.c_str(), FILE_ATTRIBUTE_READONLY);
  }
  // Current model folders: one the package does not carry, one it adds to.
  MakeFolders(sc::HomePath("config\\VANTA"));
  WriteFileBytes(sc::HomePath("config\\VANTA\\vanta.mdl"), "current");
  MakeFolders(sc::HomePath("config\\QRS"));
  WriteFileBytes(sc::HomePath("config\\QRS\\local.txt"), "kept");
  // A file of an obsolete folder held open: the folder cannot go.
  ScopedHandle held = HoldNewFile(sc::HomePath("config\\CASTOR\\open.mdl"));
  ASSERT_TRUE(held.valid());

  sc::RunResult run = RunIn();
  held.reset();

  EXPECT_NE(run.exitCode, 1u) << run.out;
  EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{"Fail to delete directory " + Config("CASTOR")});
  EXPECT_EQ(ListFolder(sc::HomePath("config")),
            (std::vector<std::string>{"CASTOR", "PX", "QRS", "VANTA"}));
  EXPECT_EQ(ReadFileBytes(sc::HomePath("config\\VANTA\\vanta.mdl")), "current");
  // QRS3.ZIP and QRS.ZIP both land in QRS, which is not emptied first.
  EXPECT_EQ(ListFolder(sc::HomePath("config\\QRS")),
            (std::vector<std::string>{"local.txt", "qrs.mdl", "qrs_new.mdl", "rules"}));
  EXPECT_EQ(ReadFileBytes(sc::HomePath("config\\QRS\\rules\\qrs.rul")), Content("qrs.rul"));
  EXPECT_EQ(ReadFileBytes(sc::HomePath("config\\PX\\px.mdl")), Content("px.mdl"));
  EXPECT_TRUE(sc::Contains(run.out, "Copied model files.\r\n")) << run.out;

  // Two entries per archive, in this order; the one that matches nothing is
  // never extracted.
  const std::string work = sc::WorkDirOf("model.zip");
  struct Archive {
    const char* name;
    std::string second;
  } archives[] = {
      {"QRS3.ZIP", "After pkunzip " + work + "\\QRS3.ZIP to " + Config("QRS")},
      {"QRS.ZIP", "After pkunzip " + work + "\\QRS.ZIP to " + Config("QRS")},
      {"PX.ZIP", "After pkunzip " + work + "\\PX.ZIP to " + Config("PX")},
      {"QRS0.ZIP", "No Model Directory for QRS0.ZIP"},
  };
  const std::vector<std::string> trace = sc::TraceEntries();
  for (const Archive& a : archives) {
    SCOPED_TRACE(a.name);
    auto at = std::find(trace.begin(), trace.end(), std::string("Get Model Directory for ") + a.name);
    ASSERT_NE(at, trace.end());
    ASSERT_NE(at + 1, trace.end());
    EXPECT_EQ(*(at + 1), a.second);
  }
  EXPECT_EQ(sc::CountStartingWith(trace, "After pkunzip"), 3u);

  // Each obsolete folder, there or not, has its entry, in table order, after
  // the last entry of the runtime upgrade.
  std::vector<std::string> deleted;
  for (const ModelDirRow& row : ObsoleteModelDirTable) {
    deleted.push_back("After deleting directory " + Config(row.folder));
  }
  auto first = std::find(trace.begin(), trace.end(), deleted.front());
  ASSERT_NE(first, trace.end());
  ASSERT_GE(static_cast<size_t>(trace.end() - first), deleted.size());
  EXPECT_EQ(std::vector<std::string>(first, first + deleted.size()), deleted);
  size_t runtime = trace.size();
  for (size_t i = 0; i < trace.size(); ++i) {
    if (sc::Contains(trace[i], " to C:\\Trilogy\\Lib\\")) runtime = i;
  }
  ASSERT_LT(runtime, trace.size()) << "no entry of the runtime upgrade";
  EXPECT_LT(runtime, static_cast<size_t>(first - trace.begin()));
}

// A model archive that does not unzip ends the model step there: traced and
// counted, no console line, and the archives after it are left alone. Of the
// two broken archives, the one the search returns first stops the step, so
// the other one lies after it whatever the order of the search.
TEST_F(ComponentScenario, AModelArchiveThatDoesNotUnzipEndsTheModelStep) {
  for (const bool folderWasThere : {false, true}) {
    SCOPED_TRACE(folderWasThere ? "model folders there before" : "model folders made by the step");
    Start();
    LayOut({{"model_broken.zip", "model.zip"}},
           "C|QRS.ZIP=7.0\r\nC|PX.ZIP=7.5\r\nC|BELLUM.ZIP=7.7\r\nC|UMBRA.ZIP=7.8\r\n");
    if (folderWasThere) {
      MakeFolders(sc::HomePath("config\\BELLUM"));
      MakeFolders(sc::HomePath("config\\UMBRA"));
    }

    sc::RunResult run = RunIn();

    EXPECT_EQ(run.exitCode, 2u) << run.out;
    // The archives in the order the step met them: it ends at the first broken one.
    std::vector<std::string> met;
    for (const std::string& entry : sc::TraceEntries()) {
      const std::string head = "Get Model Directory for ";
      if (sc::StartsWith(entry, head)) met.push_back(entry.substr(head.size()));
    }
    ASSERT_FALSE(met.empty());
    const std::string stopper = met.back();
    ASSERT_TRUE(stopper == "BELLUM.ZIP" || stopper == "UMBRA.ZIP") << ::testing::PrintToString(met);
    const std::string stopperFolder = stopper.substr(0, stopper.find('.'));
    const std::string after = stopper == "BELLUM.ZIP" ? "UMBRA.ZIP" : "BELLUM.ZIP";
    const std::string afterFolder = after.substr(0, after.find('.'));
    EXPECT_EQ(sc::CountStartingWith(sc::TraceEntries(), "Unable pkunzip "), 1u);
    EXPECT_TRUE(sc::TraceHas("Unable pkunzip " + sc::WorkDirOf("model.zip") + "\\" + stopper +
                             " to " + Config(stopperFolder)));
    EXPECT_FALSE(sc::Contains(run.out, "model files")) << run.out;
    EXPECT_EQ(sc::DeployRecord("C_Data", stopper), "<none>");
    // The empty folder the step made for it is gone again; one that was there
    // before stays.
    EXPECT_EQ(FolderExists(sc::HomePath("config\\" + stopperFolder)), folderWasThere);
    // The archive after it was never reached: no folder made for it.
    EXPECT_EQ(std::count(met.begin(), met.end(), after), 0) << ::testing::PrintToString(met);
    EXPECT_EQ(FolderExists(sc::HomePath("config\\" + afterFolder)), folderWasThere);
    const struct {
      const char* archive;
      const char* folder;
      const char* tag;
    } good[] = {{"QRS.ZIP", "QRS", "7.0"}, {"PX.ZIP", "PX", "7.5"}};
    for (const auto& g : good) {
      SCOPED_TRACE(g.archive);
      const bool before = std::find(met.begin(), met.end(), g.archive) != met.end();
      EXPECT_EQ(FolderExists(sc::HomePath(std::string("config\\") + g.folder)), before);
      EXPECT_EQ(sc::DeployRecord("C_Data", g.archive), before ? g.tag : "<none>");
    }
    // The later steps still ran, and the run kept its package.
    EXPECT_TRUE(sc::Contains(run.out, "Copied support files.\r\n")) << run.out;
    EXPECT_TRUE(FileExists(sc::PackagePath("model.zip")));
  }
}

TEST_F(ComponentScenario, SupportFilesGoToTheDllPathOfTheInstalledVersion) {
  struct Case {
    const char* name;
    const char* version;  // nullptr: no Trilogy keys at all
    const char* libDir;
  } cases[] = {
      {"no Trilogy keys", nullptr, "C:\\Trilogy\\Lib"},
      {"version 4.0", "4.0", "C:\\Trilogy\\SC 4.0\\Lib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    LayOut({{"support.zip", "support.zip"}}, "S|scsupport.dll=3.1\r\n");
    MakeFolders("C:\\Trilogy\\Lib");
    MakeFolders("C:\\Trilogy\\SC 4.0\\Lib");
    if (c.version) {
      RegSetString(HKEY_LOCAL_MACHINE, kSellingChainKey, "Version", c.version);
      RegSetString(HKEY_LOCAL_MACHINE, std::string(kSellingChainKey) + "\\" + c.version,
                   "Dll Path", c.libDir);
    }
    sc::RunResult run = RunIn();
    EXPECT_EQ(run.exitCode, 0u) << run.out;
    for (const char* folder : {"C:\\Trilogy\\Lib", "C:\\Trilogy\\SC 4.0\\Lib"}) {
      EXPECT_EQ(ListFolder(folder).size(), folder == std::string(c.libDir) ? 2u : 0u) << folder;
    }
    EXPECT_EQ(ReadFileBytes(std::string(c.libDir) + "\\scsupport.dll"), Content("scsupport.dll"));
    EXPECT_TRUE(sc::TraceHas("After copy " + sc::WorkDirOf("support.zip") + "\\trilogy.cfg to " +
                             c.libDir + "\\trilogy.cfg"));
    EXPECT_EQ(sc::DeployRecord("S_Data", "scsupport.dll"), "3.1");
    EXPECT_TRUE(sc::Contains(run.out, "Copied support files.\r\n")) << run.out;
  }
}

TEST_F(ComponentScenario, PriceListsReachTheApplicationsLoaderOrTheOneTheSearchOrderFinds) {
  // Where the loader is looked for: HomeDir\bin, where the application keeps
  // it, then the system's search order: the program's own (package) folder, the
  // current folder, the system folders, then PATH.
  enum Place { kCurrent = 1, kOnPath = 2, kInPackage = 4, kInHomeBin = 8 };
  struct Case {
    const char* name;
    const char* plist;       // the price-list archive fixture
    const char* currentDir;  // the run's current folder
    int places;              // where a loader is, besides kLoaderHome
    std::string ranFrom;     // the folder of the loader that ran, empty for none
    std::vector<std::string> console;  // from "Processing plist files."
    std::vector<const char*> loaded;   // the prepared copies the loader got, in order
    DWORD exitCode;
  };
  // The console from its first line on when the loader was started for both lists.
  const std::vector<std::string> bothLoaded = {"Processing plist files.", kPriceListStart,
                                               kPriceListEnd, kPriceListStart, kPriceListEnd};
  const Case cases[] = {
      {"apl only, loader in the current folder", "plist_apl.zip", kLoaderHome, 0, kLoaderHome,
       {"Processing plist files.", "No npl.zip file found!", kPriceListStart, kPriceListEnd},
       {"aplfull.zip"}, 0},
      {"both, loader on PATH", "plist_both.zip", kNoLoader, kOnPath, kLoaderPath, bothLoaded,
       {"nplfull.zip", "aplfull.zip"}, 0},
      {"current folder before PATH", "plist_both.zip", kLoaderHome, kOnPath, kLoaderHome,
       bothLoaded, {"nplfull.zip", "aplfull.zip"}, 0},
      {"package folder first", "plist_both.zip", kLoaderHome, kOnPath | kInPackage,
       sc::kPackageDir, bothLoaded, {"nplfull.zip", "aplfull.zip"}, 0},
      {"no loader anywhere", "plist_both.zip", kNoLoader, 0, "", bothLoaded, {}, 2},
      {"HomeDir\\bin before all others", "plist_both.zip", kLoaderHome,
       kOnPath | kInPackage | kInHomeBin, sc::HomePath("bin"), bothLoaded,
       {"nplfull.zip", "aplfull.zip"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    std::optional<ScopedEnvironment> loaderOnPath;
    if (c.places & kOnPath) {
      PlaceLoader(kLoaderPath);
      loaderOnPath.emplace("PATH", std::string(kLoaderPath) + ";" + savedPath_);
    }
    // Each loader run takes a while: a second run started before the first
    // ended would show as overlapping blocks in the log.
    ScopedEnvironment delay("QEL_STANDIN_DELAY_MS", "700");
    LayOut({{c.plist, "plist_data.zip"}}, "");
    // An earlier template, read-only, is replaced.
    const std::string templatePath = sc::HomePath("data\\Ref\\template\\plist.zip");
    MakeFolders(sc::HomePath("data\\Ref\\template"));
    WriteFileBytes(templatePath, "earlier template");
    SetFileAttributesA(templatePath.c_str(), FILE_ATTRIBUTE_READONLY);
    if (c.places & kInPackage) PlaceLoader(sc::PackageFolder());
    if (!(c.places & kInHomeBin)) RemovePath(sc::HomePath("bin\\qeldownload.exe"));

    sc::RunResult run = RunIn(c.currentDir);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_EQ(sc::LinesFrom(SplitLines(run.out), "Processing plist files.", c.console.size()),
              c.console);
    const std::string work = sc::WorkDirOf("plist_data.zip");
    std::vector<std::vector<std::string>> expectedRuns;
    for (const char* copy : c.loaded) {
      const bool apl = std::string(copy) == "aplfull.zip";
      const std::string path = work + "\\" + copy;
      std::vector<std::string> args = {"-I"};
      if (apl) args.push_back("-Y");
      args.push_back(path);
      const std::string line =
          std::string("qeldownload.exe -I ") + (apl ? "-Y " : "") + QuoteCommandArg(path);
      expectedRuns.push_back(
          sc::LoaderRun(c.ranFrom, line, args, c.currentDir,
                        apl ? "zip apl_prices.txt" : "zip npl_prices.txt"));
      EXPECT_TRUE(sc::TraceHas("After system call " + line)) << line;
    }
    EXPECT_EQ(sc::LoaderRuns(kLoaderLog), expectedRuns);
    if (c.loaded.empty()) {
      EXPECT_TRUE(sc::TraceHas("Could not start qeldownload.exe -I " +
                               QuoteCommandArg(work + "\\nplfull.zip")));
      // A run that failed keeps its package.
      EXPECT_TRUE(FileExists(sc::PackagePath("plist_data.zip")));
    }
    // plist_both.zip carries a template.
    EXPECT_EQ(ReadFileBytes(templatePath).substr(0, 2),
              std::string(c.plist) == "plist_both.zip" ? "PK" : "ea");
  }
}

TEST_F(ComponentScenario, InstallArchiveWithoutProductHelpSaysSoAndTracesOnlyThat) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  sc::AddPackageFile("archive\\install.zip");
  sc::RunResult run = RunIn();
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_EQ(sc::LinesFromTo(SplitLines(run.out), kHelpStart, kHelpEnd),
            (std::vector<std::string>{kHelpStart, "KVRHELP.ZIP file not found!", kHelpEnd}));
  std::vector<std::string> help;
  for (const std::string& entry : sc::TraceEntries()) {
    if (sc::Contains(entry, "KVRHELP") || sc::Contains(entry, "Help files")) {
      help.push_back(entry);
    }
  }
  EXPECT_EQ(help, std::vector<std::string>{"KVRHELP.ZIP file not found!"});
}

// A value of the result file, as an inventory tool reads it.
std::string ResultValue(const std::string& path, const std::string& section, const std::string& key) {
  char value[4096] = {};
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", value, sizeof(value), path.c_str());
  return value;
}

// A file that the run would replace or remove, held open by another program
// (in every kind of step, and one that a folder's copy would remove), stops the
// run before its first change: exit 1 (1618 quiet), the file named in the box
// (a quiet run: on standard error), the trace and the result file (StopCode
// in-use), nothing of the installation changed, every archive kept. A
// read-only file that nobody holds is replaced as before.
TEST_F(ComponentScenario, AFileToBeReplacedThatIsHeldOpenStopsTheRunBeforeAnyChange) {
  using Archives = std::vector<std::pair<std::string, std::string>>;
  const Archives components = {{"components\\install.zip", "install.zip"},
                               {"components\\qel_data.zip", "qel_data.zip"},
                               {"components\\support.zip", "support.zip"},
                               {"components\\model.zip", "model.zip"},
                               {"components\\plist_both.zip", "plist_data.zip"}};
  Archives withRuntime = components;
  withRuntime.push_back({"register\\runtime_folder\\lib.zip", "lib.zip"});
  const Archives installRows = {{"deploy\\install_locked.zip", "install.zip"}};
  const std::string bin = sc::HomePath("bin\\");
  struct Case {
    const char* label;
    Archives archives;
    std::vector<std::string> held;      // held open, in the order of the steps
    std::vector<std::string> readOnly;  // read-only, nobody holds them
    bool quiet;
  } cases[] = {
      {"plstadmn.exe, while cfgapp.exe would be replaced", withRuntime, {bin + "plstadmn.exe"},
       {bin + "cfgapp.exe"}, false},
      {"a help file in a sub-folder", withRuntime, {bin + "howto\\start.htm"}, {}, true},
      {"a file that the help folder's copy would remove", withRuntime, {bin + "howto\\old.htm"},
       {}, false},
      {"a data file", withRuntime, {bin + "rates.dat"}, {}, true},
      {"a model file in a model folder", withRuntime,
       {sc::HomePath("config\\QRS\\rules\\qrs.rul")}, {}, false},
      {"a support file in the Trilogy Lib folder", withRuntime, {"C:\\Trilogy\\Lib\\trilogy.cfg"},
       {}, true},
      {"the template price list", withRuntime, {sc::HomePath("data\\Ref\\template\\plist.zip")},
       {}, false},
      {"a product help file", withRuntime, {bin + "kvr\\index.htm"}, {}, true},
      {"a runtime file in the Trilogy Lib folder", withRuntime, {"C:\\Trilogy\\Lib\\readme.txt"},
       {}, false},
      {"an install-files destination", installRows, {bin + "QEL.MDB"}, {bin + "amqclchl.tab"},
       true},
      {"two files, the first of the steps named", withRuntime,
       {bin + "plstadmn.exe", "C:\\Trilogy\\Lib\\readme.txt"}, {}, false},
      {"read-only files that nobody holds", components, {},
       {bin + "plstadmn.exe", sc::HomePath("config\\QRS\\qrs.mdl"), "C:\\Trilogy\\Lib\\trilogy.cfg"},
       true},
  };
  const std::string result = "C:\\In Use Results\\result.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Start();
    LayOut({}, kFullTags);
    for (const auto& archive : c.archives) sc::AddPackageFile(archive.first, archive.second);
    MakeFolders("C:\\In Use Results");
    for (const std::string& path : c.readOnly) {
      MakeFolders(path.substr(0, path.rfind('\\')));
      WriteFileBytes(path, "of an earlier installation");
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    for (const std::string& path : c.held) {
      MakeFolders(path.substr(0, path.rfind('\\')));
      WriteFileBytes(path, "held by another program");
    }
    const Snapshot home = SnapshotHomeFiles(sc::kHomeLong);
    const Snapshot trilogy = SnapshotFiles("C:\\Trilogy");
    const Snapshot machine = SnapshotRegistry(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator");
    const Snapshot profile = SnapshotProfileValues();
    std::vector<ScopedHandle> handles;
    for (const std::string& path : c.held) {
      handles.push_back(HoldFile(path, GENERIC_READ | GENERIC_WRITE));
      ASSERT_TRUE(handles.back().valid()) << path;
    }

    sc::RunResult run = sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")) +
                                               (c.quiet ? " /quiet" : "") + " /result:" +
                                               QuoteCommandArg(result),
                                           kLoaderHome);
    handles.clear();

    if (c.held.empty()) {
      EXPECT_EQ(run.exitCode, 0u) << run.out;
      for (const std::string& path : c.readOnly) {
        EXPECT_EQ(ReadFileBytes(path), Content(path.substr(path.rfind('\\') + 1))) << path;
      }
      continue;
    }
    const std::string stop = InUseText(c.held.front());
    // A quiet run's code is Windows Installer's: worth a retry later.
    EXPECT_EQ(run.exitCode, c.quiet ? 1618u : 1u) << run.out;
    if (c.quiet) {
      EXPECT_TRUE(sc::Contains(run.err, stop)) << run.err;
    } else if (HaveDisplay()) {
      EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{stop});
    }
    std::vector<std::string> tail = {stop};
    for (size_t i = 1; i < c.held.size(); ++i) {
      tail.push_back("Also in use by another program: " + c.held[i]);
    }
    const std::vector<std::string> trace = sc::TraceEntries();
    ASSERT_GE(trace.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(trace.end() - tail.size(), trace.end()), tail);
    EXPECT_EQ(ResultValue(result, "Result", "StopReason"), stop);
    EXPECT_EQ(ResultValue(result, "Result", "StopCode"), "in-use");
    EXPECT_TRUE(Unchanged(home, SnapshotHomeFiles(sc::kHomeLong)));
    EXPECT_TRUE(Unchanged(trilogy, SnapshotFiles("C:\\Trilogy")));
    EXPECT_TRUE(Unchanged(machine, SnapshotRegistry(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator")));
    EXPECT_TRUE(Unchanged(profile, SnapshotProfileValues()));
    for (const auto& archive : c.archives) {
      EXPECT_TRUE(FileExists(sc::PackagePath(archive.second))) << archive.second;
    }
  }
  RemovePath("C:\\In Use Results");
}

}  // namespace
