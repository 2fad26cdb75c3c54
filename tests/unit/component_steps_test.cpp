// The application component steps called in-process on laid-out work folders,
// against the real Wine registry and file system: the Trilogy lookups, the
// single-file steps, the folder steps and their failed copies.
#include "deploy/component_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/unpack_steps.h"
#include "deploy/bookkeeping.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/scoped_handles.h"
#include "tests/support/deploy_support.h"
#include "tests/support/held_file.h"
#include "tests/support/run_texts.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"
#include "trace/run_failures.h"

namespace {

// The work, package and Lib folders lie below this one, which is also the folder installation_ is
// built on. Trace() finds the trace through kPackage.
const char kRoot[] = "C:\\Component Steps Test";
const char kWork[] = "C:\\Component Steps Test\\work";
const char kPackage[] = "C:\\Component Steps Test\\package";
const char kLib[] = "C:\\Component Steps Test\\Trilogy Lib";
// Parent of kSellingChainKey, so deleting this tree removes the Version value and the keys of the
// single versions with it.
const char kTrilogyKey[] = "Software\\Trilogy";
const char kSellingChainKey[] = "Software\\Trilogy\\Selling Chain";

// The tests fill a work folder, point the step's work-folder variable at it, run the step through
// Capture() and then compare four results: the console text, the files in bin or Lib, the records
// (Tag and LocalTag) and the trace.
class ComponentStepsTest : public ::testing::Test {
 protected:
  // The Trilogy keys are cleared here as well as in TearDown, because a run that was cut short may
  // have left values that would change the lookups. The home folder is asked for after the
  // installation is made, and Bin() depends on it. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kTrilogyKey);
    ASSERT_TRUE(installation_.Make({"Qel Home\\bin", "Qel Home\\install"}));
    installation_.UsePackageFolder();
    home_ = GetHomeDir();
    ASSERT_FALSE(home_.empty());
  }
  void TearDown() override { RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kTrilogyKey); }
  // A work folder below kWork holding the given files (name, bytes); a name
  // with a backslash makes its folders.
  static std::string Work(const std::string& folder,
                          const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string dir = std::string(kWork) + "\\" + folder;
    // Needed for an empty file list: Work("empty", {}) must still return a folder that exists.
    // Nothing is removed first, so a second call with the same folder name adds to what is there.
    MakeFolders(dir);
    for (const auto& file : files) {
      const std::string path = dir + "\\" + file.first;
      // For "forms\\order.frm" this makes dir\forms; for a plain "rates.dat" the part before the
      // last backslash is dir itself.
      MakeFolders(path.substr(0, path.rfind('\\')));
      WriteFileBytes(path, file.second);
    }
    return dir;
  }
  static void Tags(const std::string& lines) { WriteFileBytes(PackageTagPath, lines); }
  std::string Bin(const std::string& name) const { return home_ + "\\bin\\" + name; }
  // The trace entries in the order they were written.
  static std::vector<std::string> Trace() {
    return SplitTraceEntries(ReadFileBytes(std::string(kPackage) + "\\qel_inst.trc"));
  }
  // For traces whose order depends on the folder search: both sides of the comparison are sorted,
  // so the entries and their number count but not their order. Works on a copy of the list.
  static std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::string Tag(const std::string& section, const std::string& name) {
    const std::string key = kModelSvr + section;
    if (!RegValueExists(HKEY_LOCAL_MACHINE, key, name)) return "<none>";
    return RegGetString(HKEY_LOCAL_MACHINE, key, name);
  }
  static std::string LocalTag(const std::string& section, const std::string& name,
                              const std::string& home) {
    char value[64] = {};
    GetPrivateProfileStringA(section.c_str(), name.c_str(), "<none>", value, sizeof(value),
                             (home + "\\install\\LocalTag.dat").c_str());
    return value;
  }
  // Runs a step and returns all it wrote to standard output, so comparing with one line also
  // proves that nothing else was printed.
  static std::string Capture(void (*step)()) {
    StdoutCapture out;
    step();
    return out.Stop();
  }
  // The trace text of a copy that worked. Both paths are full ones, the destination with its file
  // name and not just its folder.
  static std::string After(const std::string& source, const std::string& destination) {
    return "After copy " + source + " to " + destination;
  }
  static std::string CouldNot(const std::string& source, const std::string& destination) {
    return "Could not copy " + source + " to " + destination;
  }
  // A member, so it outlives TearDown and is there again, newly built, for each test.
  ScopedInstallation installation_{kRoot};
  std::string home_;
};

// Two rules meet in the table. Without a Version value the version is "3.2", while an empty value
// stays empty. The Lib folder comes from the key of that version alone: with Version 4.0 and a Dll
// Path under 3.2 only, the answer is the default C:\Trilogy\Lib and not D:\old.
TEST_F(ComponentStepsTest, TrilogyLibFolderComesFromTheInstalledVersionsDllPath) {
  struct Case {
    const char* name;
    // An empty first string sets Version itself; any other names the version key that gets the Dll
    // Path. {"", "4.0"}, {"4.0", ""} is therefore Version 4.0 with an empty Dll Path.
    std::vector<std::pair<std::string, std::string>> values;  // key below Selling Chain, "Version"/"Dll Path"
    const char* version;
    const char* libDir;
  } cases[] = {
      {"no Trilogy keys", {}, "3.2", "C:\\Trilogy\\Lib"},
      {"3.2 with its Dll Path", {{"3.2", "D:\\SC32\\Lib"}}, "3.2", "D:\\SC32\\Lib"},
      {"a Dll Path with trailing backslashes", {{"3.2", "D:\\SC32\\Lib\\\\"}}, "3.2", "D:\\SC32\\Lib"},
      {"4.0 with its Dll Path", {{"", "4.0"}, {"4.0", "C:\\Selling Chain 4\\Lib"}, {"3.2", "D:\\old"}},
       "4.0", "C:\\Selling Chain 4\\Lib"},
      {"4.0 without a key of its own", {{"", "4.0"}, {"3.2", "D:\\old"}}, "4.0", "C:\\Trilogy\\Lib"},
      // An empty Dll Path would put the Lib files in the current folder.
      {"empty Dll Path", {{"", "4.0"}, {"4.0", ""}}, "4.0", "C:\\Trilogy\\Lib"},
      {"empty Version", {{"", ""}, {"3.2", "D:\\SC32\\Lib"}}, "", "C:\\Trilogy\\Lib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kTrilogyKey);
    // A version that was read is kept, so without this the 4.0 of one row would still answer in
    // the next.
    ResetSellingChainVersion();
    for (const auto& value : c.values) {
      if (value.first.empty()) {
        RegSetString(HKEY_LOCAL_MACHINE, kSellingChainKey, "Version", value.second);
      } else {
        RegSetString(HKEY_LOCAL_MACHINE, std::string(kSellingChainKey) + "\\" + value.first,
                     "Dll Path", value.second);
      }
    }
    EXPECT_EQ(GetSellingChainVersion(), c.version);
    EXPECT_EQ(GetTrilogyLibDir(), c.libDir);
  }
}

// Writes the registry between calls to tell a kept value from a fresh one: the empty version gives
// way to 4.0, but 4.0 does not give way to 5.0.
TEST_F(ComponentStepsTest, VersionIsKeptOnceReadButAnEmptyOneIsAskedForAgain) {
  RegSetString(HKEY_LOCAL_MACHINE, kSellingChainKey, "Version", "");
  EXPECT_EQ(GetSellingChainVersion(), "");
  RegSetString(HKEY_LOCAL_MACHINE, kSellingChainKey, "Version", "4.0");
  RegSetString(HKEY_LOCAL_MACHINE, std::string(kSellingChainKey) + "\\4.0", "Dll Path", "C:\\L4");
  EXPECT_EQ(GetSellingChainVersion(), "4.0");
  // Kept from here on; the Lib folder is read afresh every time.
  RegSetString(HKEY_LOCAL_MACHINE, kSellingChainKey, "Version", "5.0");
  // Written under 4.0 although Version now says 5.0. Getting C:\L4b back shows both that the kept
  // version picks the key and that the path itself is not kept.
  RegSetString(HKEY_LOCAL_MACHINE, std::string(kSellingChainKey) + "\\4.0", "Dll Path", "C:\\L4b");
  EXPECT_EQ(GetSellingChainVersion(), "4.0");
  EXPECT_EQ(GetTrilogyLibDir(), "C:\\L4b");
}

// The single-file steps, each with the file it copies, the archive that
// delivers it and the tag that archive has in the tag file below.
struct SingleFileRow {
  void (*step)();
  // The variable the step takes its work folder from; RunStep sets it through this pointer.
  std::string* workDir;
  const char* file;
  // Also serves RunStep as the name of the row's work folder.
  const char* archive;
  const char* tag;
};

// The versions must agree with kSingleFileTags below, where the archive names differ in case to
// show that the lookup ignores it. The cfgapp.exe=9.9 line there is a lure: a step that recorded
// the file by its own name would leave a record under it.
const SingleFileRow kSingleFileRows[] = {
    {DeployCfgApp, &CfgExeWorkDir, "cfgapp.exe", "cfgapp.zip", "5.2.0"},
    {DeployPlstAdmn, &PlstadmnWorkDir, "plstadmn.exe", "plstadmn.zip", "5.2.1"},
    {DeployBitmap, &BitmapWorkDir, "tesmarq.bmp", "tesmarq.zip", "5.2.3"},
};

// The archives in any letter case, and the file itself tagged too.
const char kSingleFileTags[] =
    "I|CFGAPP.ZIP=5.2.0\r\ni|plstadmn.zip=5.2.1\r\nI|tesmarq.zip=5.2.3\r\nI|cfgapp.exe=9.9\r\n";

// Runs the same checks over each row of kSingleFileRows. The rows share one installation within a
// test, so RunStep lays out everything its row needs before the step runs.
class SingleFileStepsTest : public ComponentStepsTest {
 protected:
  // The row's work folder holding its new file over a read-only file of an
  // earlier installation in bin, the trace removed; runs the step and returns
  // what it printed.
  std::string RunStep(const SingleFileRow& row) {
    Tags(kSingleFileTags);
    // Leaves Trace() with the entries of this one step, which lets
    // EachTracesItsCopyFromItsWorkFolder expect exactly one per row.
    RemovePath(std::string(kPackage) + "\\qel_inst.trc");
    *row.workDir = Work(row.archive, {{row.file, std::string("new ") + row.file}});
    WriteFileBytes(Bin(row.file), "old");
    // Set after the old bytes are written, because a read-only file could not be opened for
    // writing.
    SetFileAttributesA(Bin(row.file).c_str(), FILE_ATTRIBUTE_READONLY);
    return Capture(row.step);
  }
};

TEST_F(SingleFileStepsTest, EachReportsItsCopyAndCountsNoFailure) {
  for (const SingleFileRow& row : kSingleFileRows) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(RunStep(row), std::string("Copied ") + row.file + ".\n");
  }
  EXPECT_TRUE(RunFailures().empty());
}

TEST_F(SingleFileStepsTest, EachReplacesAReadOnlyFileFromItsWorkFolder) {
  for (const SingleFileRow& row : kSingleFileRows) {
    SCOPED_TRACE(row.file);
    RunStep(row);
    EXPECT_EQ(ReadFileBytes(Bin(row.file)), std::string("new ") + row.file);
    // The work folder is read, never rewritten.
    EXPECT_EQ(*row.workDir, std::string(kWork) + "\\" + row.archive);
  }
}

// Recorded under the archive that delivered it, with the copy's stamp; the
// file's own name is not a record.
TEST_F(SingleFileStepsTest, EachRecordsItsCopyUnderTheArchiveThatDeliveredIt) {
  for (const SingleFileRow& row : kSingleFileRows) {
    SCOPED_TRACE(row.file);
    RunStep(row);
    // Taken from the copy in bin, not from the source in the work folder. The registry then holds
    // version and stamp, "5.2.0-" and 16 characters for cfgapp.zip, while LocalTag.dat holds the
    // stamp alone.
    const std::string stamp = MakeFileStamp(Bin(row.file));
    ASSERT_EQ(stamp.size(), 16u);
    EXPECT_EQ(Tag("I_Data", row.archive), std::string(row.tag) + "-" + stamp);
    EXPECT_EQ(LocalTag("I_Data", row.archive, home_), stamp);
  }
  // The tag file does give cfgapp.exe a version, so a missing record here is not for want of a
  // tag.
  EXPECT_EQ(Tag("I_Data", "cfgapp.exe"), "<none>");
}

TEST_F(SingleFileStepsTest, EachTracesItsCopyFromItsWorkFolder) {
  for (const SingleFileRow& row : kSingleFileRows) {
    SCOPED_TRACE(row.file);
    RunStep(row);
    EXPECT_EQ(Trace(), std::vector<std::string>{After(*row.workDir + "\\" + row.file, Bin(row.file))});
  }
}

TEST_F(ComponentStepsTest, SingleFileStepWithoutItsFileOrWorkFolderDoesNothing) {
  Tags("I|cfgapp.zip=5.2.0\r\n");
  WriteFileBytes(Bin("cfgapp.exe"), "old");
  WriteFileBytes("C:\\cfgapp.exe", "not part of any package");
  char saved[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, saved);
  SetCurrentDirectoryA("C:\\");
  // Three ways to have nothing to copy: no work folder set, one that does not exist, and one that
  // exists without the file.
  for (const std::string& workDir :
       {std::string(), std::string(kWork) + "\\never unpacked", Work("empty", {})}) {
    CfgExeWorkDir = workDir;
    EXPECT_EQ(Capture(DeployCfgApp), "");
  }
  // The checks in the loop are EXPECTs, which do not leave the test, so the old current folder is
  // always restored and the bait removed.
  SetCurrentDirectoryA(saved);
  DeleteFileA("C:\\cfgapp.exe");
  EXPECT_EQ(ReadFileBytes(Bin("cfgapp.exe")), "old");
  EXPECT_EQ(Tag("I_Data", "cfgapp.zip"), "<none>");
  EXPECT_TRUE(Trace().empty());
}

TEST_F(ComponentStepsTest, SingleFileCopyThatFailsIsReportedAndNotRecorded) {
  Tags("I|cfgapp.zip=5.2.0\r\n");
  CfgExeWorkDir = Work("cfgapp", {{"cfgapp.exe", "new"}});
  // Makes the destination and keeps it open, so the step's copy cannot replace it. The file's
  // bytes, "held by another program", show afterwards that it was not touched.
  ScopedHandle held = HoldNewFile(Bin("cfgapp.exe"));
  ASSERT_TRUE(held.valid());
  EXPECT_EQ(Capture(DeployCfgApp), "Could not copy cfgapp.exe.\n");
  // Released before the contents are checked, so that the read does not depend on how the file was
  // held.
  held.reset();
  EXPECT_EQ(ReadFileBytes(Bin("cfgapp.exe")), "held by another program");
  EXPECT_EQ(Tag("I_Data", "cfgapp.zip"), "<none>");
  EXPECT_EQ(LocalTag("I_Data", "cfgapp.zip", home_), "<none>");
  EXPECT_EQ(Trace(), std::vector<std::string>{CouldNot(CfgExeWorkDir + "\\cfgapp.exe", Bin("cfgapp.exe"))});
  EXPECT_EQ(RunFailures().size(), 1u);
}

TEST_F(ComponentStepsTest, DataFilesAreCopiedWholeAndEachRecordedInCategoryD) {
  DataWorkDir = Work("data", {{"rates.dat", "rates"}, {"forms\\order.frm", "form"}, {"notes.txt", "n"}});
  // The step has to clear this file away to make room for the folder of the same name.
  WriteFileBytes(Bin("forms"), "a file where the folder goes");
  Tags("D|RATES.DAT=1.1\r\nD|forms=1.2\r\n");
  EXPECT_EQ(Capture(DeployDataFiles), "Copied qel data files.\n");
  EXPECT_EQ(ReadFileBytes(Bin("forms\\order.frm")), "form");
  EXPECT_EQ(ReadFileBytes(Bin("notes.txt")), "n");
  // The tag line says RATES.DAT, the file rates.dat: the names match in any case. The folder forms
  // is one entry with one record and one trace line, whatever it holds. notes.txt has no tag, so
  // it is copied and traced but not recorded.
  EXPECT_EQ(Tag("D_Data", "rates.dat"), "1.1-" + MakeFileStamp(Bin("rates.dat")));
  EXPECT_EQ(Tag("D_Data", "forms"), "1.2-" + MakeFileStamp(Bin("forms")));
  EXPECT_EQ(LocalTag("D_Data", "forms", home_), MakeFileStamp(Bin("forms")));
  EXPECT_EQ(Tag("D_Data", "notes.txt"), "<none>");
  EXPECT_EQ(Sorted(Trace()), Sorted({After(DataWorkDir + "\\rates.dat", Bin("rates.dat")),
                             After(DataWorkDir + "\\forms", Bin("forms")),
                             After(DataWorkDir + "\\notes.txt", Bin("notes.txt"))}));
}

// The data step copies its entries together, then traces each one in the
// order of the search, a copy that failed at its place among them.
TEST_F(ComponentStepsTest, DataStepTracesItsEntriesInSearchOrderOnceAllAreCopied) {
  // Made neither in search order nor in the order of their bytes.
  DataWorkDir = Work("data", {{"rates.dat", "rates"}, {"Zones.txt", "zones"},
                              {"forms\\order.frm", "form"}, {"archive.txt", "archive"},
                              {"Locked.dat", "new"}, {"notes.txt", "n"}});
  // Locked.dat has a tag of its own, so its missing record below comes from the failed copy and
  // not from a missing tag.
  Tags("D|locked.dat=1.4\r\nD|zones.txt=1.5\r\n");
  ScopedHandle held = HoldNewFile(Bin("Locked.dat"));
  ASSERT_TRUE(held.valid());
  // Taken before the step, which may take the files out of the work folder.
  const std::vector<std::string> order = ListFolderInSearchOrder(DataWorkDir);
  // Six entries for six files, since forms counts once, as a folder, in place of the file inside
  // it.
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ(Capture(DeployDataFiles), "Could not copy qel data files.\n");
  held.reset();
  std::vector<std::string> expected;
  for (const std::string& name : order) {
    const std::string source = DataWorkDir + "\\" + name;
    expected.push_back(name == "Locked.dat" ? CouldNot(source, Bin(name)) : After(source, Bin(name)));
  }
  // Compared unsorted: here the order itself is what is tested.
  EXPECT_EQ(Trace(), expected);
  EXPECT_EQ(ReadFileBytes(Bin("Locked.dat")), "held by another program");
  EXPECT_EQ(Tag("D_Data", "Locked.dat"), "<none>");
  EXPECT_EQ(Tag("D_Data", "Zones.txt"), "1.5-" + MakeFileStamp(Bin("Zones.txt")));
  EXPECT_EQ(RunFailures().size(), 1u);
}

// The names of the items the run recorded with nothing deployed behind them.
std::vector<std::string> NotDeployed() {
  std::vector<std::string> names;
  // Joined as section and item, for example "I_Data\help.zip".
  for (const RecordedTag& tag : RecordedNotDeployed()) names.push_back(tag.section + "\\" + tag.item);
  return names;
}

TEST_F(ComponentStepsTest, HelpFilesAreRecordedOnceAsHelpZipWhenAllWereCopied) {
  Tags("I|help.zip=5.2.2\r\n");
  // An empty help archive, and none at all: nothing copied, help.zip recorded
  // all the same (without cfgapp.hlp its stamp is empty), as a record with
  // nothing deployed behind it.
  for (const std::string& workDir : {Work("empty help", {}), std::string()}) {
    HelpWorkDir = workDir;
    // The first pass recorded help.zip too; without this its value would satisfy the check in the
    // second pass even if the step recorded nothing.
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr");
    EXPECT_EQ(Capture(DeployHelpFiles), "Copied help files.\n");
    EXPECT_EQ(Tag("I_Data", "help.zip"), "5.2.2-");
    // Still a single name after the second pass, although the step has by then recorded the item
    // twice.
    EXPECT_EQ(NotDeployed(), std::vector<std::string>{"I_Data\\help.zip"});
  }
  EXPECT_TRUE(Trace().empty());
  // An earlier installation's cfgapp.hlp gives that record its stamp.
  WriteFileBytes(Bin("cfgapp.hlp"), "help of an earlier installation");
  // HelpWorkDir is still empty from the loop, so nothing is copied and the stamp comes from the
  // file already in bin. For the same reason the item still counts as not deployed.
  EXPECT_EQ(Capture(DeployHelpFiles), "Copied help files.\n");
  EXPECT_EQ(Tag("I_Data", "help.zip"), "5.2.2-" + MakeFileStamp(Bin("cfgapp.hlp")));
  EXPECT_EQ(NotDeployed(), std::vector<std::string>{"I_Data\\help.zip"});

  HelpWorkDir = Work("help", {{"cfgapp.hlp", "help"}, {"cfgapp.cnt", "contents"},
                              {"howto\\start.htm", "start"}});
  EXPECT_EQ(Capture(DeployHelpFiles), "Copied help files.\n");
  EXPECT_EQ(ReadFileBytes(Bin("howto\\start.htm")), "start");
  // The same expression as before, but bin now holds the new cfgapp.hlp, so the stamp is that of
  // the copy just made.
  EXPECT_EQ(Tag("I_Data", "help.zip"), "5.2.2-" + MakeFileStamp(Bin("cfgapp.hlp")));
  EXPECT_EQ(ReadFileBytes(Bin("cfgapp.hlp")), "help");
  // Deployed now: the last record of the item counts.
  EXPECT_TRUE(NotDeployed().empty());
  EXPECT_EQ(Tag("I_Data", "cfgapp.hlp"), "<none>");
  EXPECT_EQ(Sorted(Trace()), Sorted({After(HelpWorkDir + "\\cfgapp.hlp", Bin("cfgapp.hlp")),
                             After(HelpWorkDir + "\\cfgapp.cnt", Bin("cfgapp.cnt")),
                             After(HelpWorkDir + "\\howto", Bin("howto"))}));
  EXPECT_TRUE(RunFailures().empty());
}

// Each of the three folder steps gets two entries, one with its destination held open. The other
// must arrive all the same, while the console reports the whole step as failed.
TEST_F(ComponentStepsTest, FolderStepsGoOnAfterAFailedCopyAndRecordOnlyWhatWasCopied) {
  Tags("I|help.zip=5.2.2\r\nD|rates.dat=1.1\r\nD|regions.txt=1.3\r\nS|scsupport.dll=3.1\r\n"
       "S|trilogy.cfg=3.2\r\n");
  RegSetString(HKEY_LOCAL_MACHINE, kSellingChainKey, "Version", "4.0");
  RegSetString(HKEY_LOCAL_MACHINE, std::string(kSellingChainKey) + "\\4.0", "Dll Path", kLib);
  // The support step does not make the Lib folder itself; see
  // SupportFilesAreNotCopiedIntoAMissingLibFolder.
  MakeFolders(kLib);
  HelpWorkDir = Work("help", {{"cfgapp.hlp", "help"}, {"cfgapp.cnt", "contents"}});
  DataWorkDir = Work("data", {{"rates.dat", "rates"}, {"regions.txt", "regions"}});
  SupportWorkDir = Work("support", {{"scsupport.dll", "support"}, {"trilogy.cfg", "cfg"}});
  const std::string lib = kLib;
  struct Case {
    void (*step)();
    std::string held;     // the destination held open
    std::string copied;   // the other entry's destination
    const char* console;
  } cases[] = {
      {DeployHelpFiles, Bin("cfgapp.cnt"), Bin("cfgapp.hlp"), "Could not copy help files.\n"},
      {DeployDataFiles, Bin("rates.dat"), Bin("regions.txt"), "Could not copy qel data files.\n"},
      {DeploySupportFiles, lib + "\\scsupport.dll", lib + "\\trilogy.cfg",
       "Could not copy support files.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.console);
    ScopedHandle held = HoldNewFile(c.held);
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(Capture(c.step), c.console);
    held.reset();
    EXPECT_EQ(ReadFileBytes(c.held), "held by another program");
    EXPECT_TRUE(FileExists(c.copied));
  }
  // Help is recorded as a whole, so one failed file costs help.zip its record although cfgapp.hlp
  // was copied. Data and support files are recorded one by one, and there the entry that was
  // copied keeps its record.
  EXPECT_EQ(Tag("I_Data", "help.zip"), "<none>");
  EXPECT_EQ(Tag("D_Data", "rates.dat"), "<none>");
  EXPECT_EQ(Tag("D_Data", "regions.txt"), "1.3-" + MakeFileStamp(Bin("regions.txt")));
  EXPECT_EQ(Tag("S_Data", "scsupport.dll"), "<none>");
  // A support record is the version alone, with no stamp after it, unlike the data record above.
  // The 3.2 is trilogy.cfg's version in the tag file, not the Selling Chain version, which is 4.0
  // here.
  EXPECT_EQ(Tag("S_Data", "trilogy.cfg"), "3.2");
  EXPECT_EQ(Sorted(Trace()), Sorted({CouldNot(HelpWorkDir + "\\cfgapp.cnt", Bin("cfgapp.cnt")),
                             After(HelpWorkDir + "\\cfgapp.hlp", Bin("cfgapp.hlp")),
                             CouldNot(DataWorkDir + "\\rates.dat", Bin("rates.dat")),
                             After(DataWorkDir + "\\regions.txt", Bin("regions.txt")),
                             CouldNot(SupportWorkDir + "\\scsupport.dll", lib + "\\scsupport.dll"),
                             After(SupportWorkDir + "\\trilogy.cfg", lib + "\\trilogy.cfg")}));
  // One failure for each step.
  EXPECT_EQ(RunFailures().size(), 3u);
}

TEST_F(ComponentStepsTest, SupportFilesAreNotCopiedIntoAMissingLibFolder) {
  Tags("S|scsupport.dll=3.1\r\n");
  // No Version value is set, so the lookup falls back to 3.2 and finds this key. The folder it
  // names is deliberately not made.
  RegSetString(HKEY_LOCAL_MACHINE, std::string(kSellingChainKey) + "\\3.2", "Dll Path", kLib);
  SupportWorkDir = Work("support", {{"scsupport.dll", "support"}});
  EXPECT_EQ(Capture(DeploySupportFiles), "Could not copy support files.\n");
  EXPECT_FALSE(FolderExists(kLib));
  EXPECT_EQ(Tag("S_Data", "scsupport.dll"), "<none>");
  // The trace names the full destination even though its folder does not exist.
  EXPECT_EQ(Trace(), std::vector<std::string>{CouldNot(SupportWorkDir + "\\scsupport.dll",
                                                       std::string(kLib) + "\\scsupport.dll")});
  EXPECT_EQ(RunFailures().size(), 1u);
}

}  // namespace
