// Real runs of qel_inst.exe over packages of Info-ZIP archives: the unpack
// steps' console and trace lines, the work folders, the price-list candidates,
// the zip library binding's faults, and the clean-up at the end of the run.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/archive_support.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

// The run prints and traces this same text, so the tests compare whole lines with it. It contains
// "unzip" but not "pkunzip", and it has no colon after "Could not unzip", which sets it apart from
// the per-archive failure entries.
const char kPriceListMissing[] = "Could not unzip pricing files. plist_data.zip file not found.";

// Every unpack in run order: console name in START, in END, and the archive
// path as the trace names it (relative to the package folder, or "@" + name
// for the archives inside install.zip's work folder).
struct Unpack {
  // Kept apart from `end` because the two differ in the scfrmsvr row: START spells it
  // "scfrmmsvr.zip", END "scfrmsvr.zip". Merging the two fields would break the console
  // comparison.
  const char* start;
  const char* end;
  const char* archive;
};
// The position matters: row i unpacks into work folder i + 1, so install.zip gets 1, model.zip 7,
// support.zip 8 and sbwizsrv.zip 15. Adding or moving a row also means changing the folder numbers
// and the count of 15 written out in the tests below.
const Unpack kUnpacks[] = {
    {"install.zip", "install.zip", "install.zip"},
    {"cfgapp.zip", "cfgapp.zip", "@cfgapp.zip"},
    {"plstadmn.zip", "plstadmn.zip", "@plstadmn.zip"},
    {"help.zip", "help.zip", "@help.zip"},
    {"tesmarq.zip", "tesmarq.zip", "@tesmarq.zip"},
    {"qeldata.zip", "qeldata.zip", "qel_data.zip"},
    {"model.zip", "model.zip", "model.zip"},
    {"support.zip", "support.zip", "support.zip"},
    {"plist.zip", "plist.zip", "plist_data.zip"},
    {"Trilogy file engsvr.zip", "Trilogy file engsvr.zip", "engsvr.zip"},
    {"Trilogy file lib.zip", "Trilogy file lib.zip", "lib.zip"},
    {"Trilogy file scbkbone.zip", "Trilogy file scbkbone.zip", "scbkbone.zip"},
    {"Trilogy file scdgmsvr.zip", "Trilogy file scdgmsvr.zip", "scdgmsvr.zip"},
    {"Trilogy file scfrmmsvr.zip", "Trilogy file scfrmsvr.zip", "scfrmsvr.zip"},
    {"Trilogy file sbwizsrv.zip", "Trilogy file sbwizsrv.zip", "sbwizsrv.zip"},
};

// Keeps the output order, so a comparison of the whole vector checks order and number as well as
// text. The price-list text needs its own test because it lacks the word "pkunzip".
std::vector<std::string> UnpackConsoleLines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(out)) {
    if (line.find("pkunzip") != std::string::npos || line == kPriceListMissing) lines.push_back(line);
  }
  return lines;
}

// The unzip outcome entries of the trace.
std::vector<std::string> UnzipTraceEntries() {
  std::vector<std::string> entries;
  for (const std::string& entry : sc::TraceEntries()) {
    // The second prefix stops before the colon on purpose: it takes in both "Could not unzip:
    // <archive> to <folder>" and the price-list text.
    if (entry.rfind("Unzip Successful: ", 0) == 0 || entry.rfind("Could not unzip", 0) == 0) {
      entries.push_back(entry);
    }
  }
  return entries;
}

// WorkRoot as the run formed it, read from the first outcome line.
std::string WorkRootOfRun() {
  // Works whether the first unpack succeeded or failed, since both entries end in " to <folder>".
  // The last " to " is searched for, so an archive path containing those characters does no harm.
  // From "... to R\qel00001.tmp" the folder is cut at its last backslash, leaving R. Without
  // outcome entries the result is empty.
  std::vector<std::string> entries = UnzipTraceEntries();
  if (entries.empty()) return std::string();
  const std::string marker = " to ";
  std::string folder = entries[0].substr(entries[0].rfind(marker) + marker.size());
  return folder.substr(0, folder.rfind('\\'));
}

// The number is written as five hexadecimal digits, so folder 9 is qel00009.tmp, folder 10 is
// qel0000a.tmp and folder 15 is qel0000f.tmp.
std::string WorkDir(const std::string& root, int n) {
  char name[32];
  snprintf(name, sizeof(name), "\\qel%05x.tmp", n);
  return root + name;
}

class UnpackScenario : public ::testing::Test {
 protected:
  // Resets before laying out as well as in TearDown, so leftovers of an aborted run don't reach
  // the next test. The record file lies one level above the package folder, and so is not part of
  // the package under test; TearDown deletes it separately.
  void SetUp() override {
    sc::Reset();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    record_ = sc::PackageFolder() + "\\..\\dunzip calls.txt";
  }
  void TearDown() override {
    DeleteFileA(record_.c_str());
    sc::Reset();
  }
  // Names in `except` are left out by exact match. Call it before putting a substitute under an
  // archive's name, as the settings test does with support.zip.
  void AddArchives(const std::vector<std::string>& except = {}) {
    for (const std::string& name : sc::PackageArchiveNames()) {
      if (std::find(except.begin(), except.end(), name) == except.end()) {
        sc::AddPackageFile(std::string("archive\\") + name);
      }
    }
  }
  // Replaces the library that SetUp laid out; FALSE lets CopyFileA overwrite it. A failed
  // ASSERT_TRUE here marks the test as failed but returns from this helper alone, so the calling
  // test body still goes on.
  void UseLibrary(const std::string& kind, const std::string& file) {
    ASSERT_TRUE(CopyFileA(ArchiveLibFixture(kind, file).c_str(), sc::PackagePath(file).c_str(), FALSE));
  }
  std::string record_;
};

TEST_F(UnpackScenario, FullPackageUnpacksEveryArchiveIntoItsWorkFolderInOrder) {
  AddArchives();
  sc::RunResult run = sc::Run();
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_TRUE(run.boxes.empty());

  std::vector<std::string> expectedConsole;
  for (const Unpack& unpack : kUnpacks) {
    expectedConsole.push_back(std::string("START: pkunzip ") + unpack.start + ".");
    expectedConsole.push_back(std::string("END: pkunzip ") + unpack.end + ".");
  }
  // Comparing whole vectors also catches extra, repeated or swapped lines, which a search for
  // single lines would miss.
  EXPECT_EQ(UnpackConsoleLines(run.out), expectedConsole);

  std::string root = WorkRootOfRun();
  // The inner regex_replace puts a backslash before each regex metacharacter of the home path, so
  // "C:\a.b" becomes "C:\\a\.b" and matches literally. The eight-digit pattern is appended after
  // the escaping, or its brackets would be escaped too.
  EXPECT_TRUE(std::regex_match(root, std::regex(std::regex_replace(
                                         sc::HomeDir() + "\\Temp\\qel_inst\\",
                                         std::regex(R"([\\.^$|()\[\]{}*+?])"), R"(\$&)") +
                                         "[0-9a-f]{8}")))
      << root;
  std::vector<std::string> expectedTrace;
  for (size_t i = 0; i < sizeof(kUnpacks) / sizeof(kUnpacks[0]); ++i) {
    std::string archive = kUnpacks[i].archive;
    // Archives marked "@" come out of install.zip, the first unpack, and so lie in folder 1. For
    // "@help.zip" at i = 3 the source is qel00001.tmp\help.zip and the target qel00004.tmp.
    archive = archive[0] == '@' ? WorkDir(root, 1) + "\\" + archive.substr(1)
                                : sc::PackagePath(archive);
    expectedTrace.push_back("Unzip Successful: " + archive + " to " + WorkDir(root, int(i) + 1));
  }
  EXPECT_EQ(UnzipTraceEntries(), expectedTrace);

  // The end of the run: the work root and the package's eleven archives are gone,
  // the program and its libraries stay.
  EXPECT_FALSE(FolderExists(root)) << root;
  for (const std::string& name : sc::PackageArchiveNames()) EXPECT_FALSE(FileExists(sc::PackagePath(name))) << name;
  for (const char* name : {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL", "qel_inst.dat"}) {
    EXPECT_TRUE(FileExists(sc::PackagePath(name))) << name;
  }
  // The pass phrase reaches neither the console nor the trace nor the log.
  EXPECT_EQ(run.out.find("qw_mpf"), std::string::npos);
  EXPECT_EQ(sc::TraceBytes().find("qw_mpf"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(sc::HomePath("debug\\app_log.000")).find("qw_mpf"), std::string::npos);
  // The trace must be closed as its very last entry, after the clean-up checked above.
  EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
}

TEST_F(UnpackScenario, MissingArchivesAreReportedAsNotUnzipped) {
  AddArchives({"model.zip", "plist_data.zip"});
  // Supplies the price list under its second accepted name, plist_da.zip, while plist_data.zip is
  // absent.
  sc::AddPackageFile("archive\\plist_data.zip", "plist_da.zip");
  sc::RunResult run = sc::Run();
  EXPECT_EQ(run.exitCode, 0u);
  std::vector<std::string> console = UnpackConsoleLines(run.out);
  // A missing archive still gets its START and END lines and leaves the exit code at 0; the
  // failure shows in the trace entry checked below.
  EXPECT_NE(std::find(console.begin(), console.end(), "START: pkunzip model.zip."), console.end());
  EXPECT_NE(std::find(console.begin(), console.end(), "END: pkunzip model.zip."), console.end());
  std::string root = WorkRootOfRun();
  // The failed model.zip still uses up number 7, so support.zip stays at 8 and the price list at 9
  // under either name.
  EXPECT_TRUE(sc::TraceHas("Could not unzip: " + sc::PackagePath("model.zip") + " to " + WorkDir(root, 7)));
  EXPECT_TRUE(sc::TraceHas("Unzip Successful: " + sc::PackagePath("plist_da.zip") + " to " + WorkDir(root, 9)));
  EXPECT_TRUE(sc::TraceHas("Unzip Successful: " + sc::PackagePath("support.zip") + " to " + WorkDir(root, 8)));
  EXPECT_FALSE(FileExists(sc::PackagePath("plist_da.zip"))) << "deleted at the end as the price list";
}

TEST_F(UnpackScenario, WithoutAnyPriceListOnlyTheNotFoundTextAppears) {
  AddArchives({"plist_data.zip"});
  sc::RunResult run = sc::Run();
  std::vector<std::string> console = UnpackConsoleLines(run.out);
  // Counting instead of searching proves that the text comes once on the console, and below once
  // in the trace.
  EXPECT_EQ(std::count(console.begin(), console.end(), kPriceListMissing), 1);
  EXPECT_EQ(std::find(console.begin(), console.end(), "START: pkunzip plist.zip."), console.end());
  EXPECT_EQ(std::find(console.begin(), console.end(), "END: pkunzip plist.zip."), console.end());
  std::vector<std::string> trace = sc::TraceEntries();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), kPriceListMissing), 1);
  for (const std::string& entry : UnzipTraceEntries()) {
    // The not-found text itself contains "plist" and has to be passed over. The plstadmn.zip entry
    // doesn't trip the check, as "plst" lacks the i.
    if (entry != kPriceListMissing) {
      EXPECT_EQ(entry.find("plist"), std::string::npos) << entry;
    }
  }
  // The runtime archives still get the folders after the price list's.
  EXPECT_TRUE(sc::TraceHas("Unzip Successful: " + sc::PackagePath("engsvr.zip") + " to " +
                           WorkDir(WorkRootOfRun(), 10)));
}

// A package of archives without a pass phrase needs no settings file. (With an
// encrypted archive the run stops before its first change: see
// package_verification_test.cpp.)
TEST_F(UnpackScenario, WithoutTheSettingsFilePlainArchivesUnzip) {
  DeleteFileA(sc::PackagePath("qel_inst.dat").c_str());
  sc::AddPackageFile("archive\\plain.zip", "support.zip");
  sc::AddPackageFile("archive\\plain.zip", "lib.zip");
  sc::RunResult run = sc::Run();
  EXPECT_EQ(run.exitCode, 0u) << run.out;
  EXPECT_TRUE(sc::TraceHas("Archive settings not readable: " + sc::PackagePath("qel_inst.dat")));
  std::string root = WorkRootOfRun();
  EXPECT_TRUE(sc::TraceHas("Could not unzip: " + sc::PackagePath("install.zip") + " to " + WorkDir(root, 1)));
  EXPECT_TRUE(sc::TraceHas("Unzip Successful: " + sc::PackagePath("support.zip") + " to " + WorkDir(root, 8)));
  EXPECT_TRUE(sc::TraceHas("Unzip Successful: " + sc::PackagePath("lib.zip") + " to " + WorkDir(root, 11)));
}

TEST_F(UnpackScenario, UnzipLibraryWithoutDunzipIsReportedAndExtractsNothing) {
  if (!HaveDisplay()) GTEST_SKIP() << "message boxes need a display";
  AddArchives();
  UseLibrary("no_entry", "DUNZIP32.DLL");
  sc::RunResult run = sc::Run();
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_TRUE(sc::TraceHas("Unzip library has no dunzip function: DUNZIP32.DLL"));
  // One box for the whole run, although fifteen unpacks fail for the same reason. ASSERT stops the
  // test here if the list is empty, before boxes[0] is read.
  ASSERT_EQ(run.boxes.size(), 1u) << ::testing::PrintToString(run.BoxTexts());
  EXPECT_EQ(run.boxes[0].text,
            "Fail to get (dunzip) function address from (DUNZIP32.DLL) dynamic link library.");
  EXPECT_TRUE(run.boxes[0].hasIcon);
  // The box text stays out of the trace, which has its own wording for the same fault, checked
  // above.
  EXPECT_EQ(sc::TraceBytes().find("Fail to get"), std::string::npos);
  std::vector<std::string> outcomes = UnzipTraceEntries();
  EXPECT_EQ(outcomes.size(), 15u);
  // The colon in the prefix matters: it proves that these are per-archive failures and not the
  // price-list text.
  for (const std::string& entry : outcomes) EXPECT_EQ(entry.rfind("Could not unzip: ", 0), 0u) << entry;
}

TEST_F(UnpackScenario, ZipLibraryWithoutDzipIsReportedFirstAndUnzipStillWorks) {
  if (!HaveDisplay()) GTEST_SKIP() << "message boxes need a display";
  AddArchives();
  UseLibrary("no_entry", "DZIP32.DLL");
  sc::RunResult run = sc::Run();
  // Comparing the full list also shows that no box came up for DUNZIP32.DLL, which is still the
  // working library here.
  EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{
                                "Fail to get (dzip) function address from (DZIP32.DLL) dynamic link library."});
  EXPECT_TRUE(sc::TraceHas("Unzip Successful: " + sc::PackagePath("install.zip") + " to " +
                           WorkDir(WorkRootOfRun(), 1)));
}

TEST_F(UnpackScenario, MissingZipLibraryIsSilentAndUnzipWorks) {
  AddArchives();
  // A DZIP32.DLL that is absent raises no box, unlike one that is present but lacks the dzip
  // function, as in the test above.
  DeleteFileA(sc::PackagePath("DZIP32.DLL").c_str());
  sc::RunResult run = sc::Run();
  EXPECT_TRUE(run.boxes.empty());
  std::vector<std::string> outcomes = UnzipTraceEntries();
  // The size is asserted first because the loop below would pass on an empty list.
  ASSERT_EQ(outcomes.size(), 15u);
  for (const std::string& entry : outcomes) EXPECT_EQ(entry.rfind("Unzip Successful: ", 0), 0u) << entry;
}

TEST_F(UnpackScenario, DunzipIsCalledWithTheNextIndexUntilItAnswers25) {
  AddArchives();
  UseLibrary("recording", "DUNZIP32.DLL");
  DeleteFileA(record_.c_str());
  // Both variables have to be set before the run starts, so that the library loaded by the program
  // finds them.
  ScopedEnvironment recordTo("QEL_DUNZIP_RECORD", record_);
  ScopedEnvironment answers("QEL_DUNZIP_ANSWERS", "0,0,0,0,25");
  sc::RunResult run = sc::Run();
  EXPECT_EQ(run.exitCode, 0u);
  std::vector<RecordedCall> calls = ReadRecordedCalls(record_);
  // Four answers of 0 ask for the next index and 25 ends the archive, which makes indexes 0 to 4,
  // five calls for each of the fifteen archives, 75 in total.
  ASSERT_EQ(calls.size(), 15u * 5u);
  std::string root = WorkRootOfRun();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(calls[i].index, i);
    EXPECT_EQ(calls[i].archive, sc::PackagePath("install.zip"));
    EXPECT_EQ(calls[i].destination, WorkDir(root, 1));
    // The record holds just the length of the pass phrase, enough to show that one was handed over
    // on each call.
    EXPECT_EQ(calls[i].phraseLength, 6);
  }
  // Call 5 is the first for the second archive: the index starts again at 0, and the source is now
  // inside install.zip's work folder.
  EXPECT_EQ(calls[5].index, 0);
  EXPECT_EQ(calls[5].archive, WorkDir(root, 1) + "\\cfgapp.zip");
  EXPECT_EQ(calls.back().archive, sc::PackagePath("sbwizsrv.zip"));
  EXPECT_EQ(calls.back().destination, WorkDir(root, 15));
}

}  // namespace
