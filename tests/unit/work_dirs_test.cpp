// Work folders: the work root and its names, folder creation, clean-up, and
// UnzipArchive against the recording "dunzip" and the real DUNZIP32.DLL.
#include "archive/ended_runs.h"
#include "archive/unzip.h"
#include "archive/work_dirs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "archive/folder_tree.h"
#include "env/app_settings.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/known_folders.h"
#include "framework/paths.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "tests/support/archive_support.h"
#include "tests/support/held_file.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

// Outcomes by name in the failure messages.
void PrintTo(UnzipOutcome outcome, std::ostream* out) {
  // The texts stand in the order of the enumerators, because the value is the index; a new outcome
  // needs its text at the same position. A value past the end prints "?". The function is outside
  // the unnamed namespace because googletest finds PrintTo by the namespace of the type.
  static const char* const kNames[] = {"unzipped",       "archive missing",  "damaged",
                                       "unsupported",    "wrong pass phrase", "unsafe member",
                                       "could not write", "library missing",  "library error"};
  const size_t index = static_cast<size_t>(outcome);
  *out << (index < sizeof(kNames) / sizeof(kNames[0]) ? kNames[index] : "?");
}

namespace {

const char kRoot[] = "C:\\Work Dirs Test";

// Only the settings are installed here, not a zip library: a test that needs one binds it itself
// or uses RealUnzipTest. CleanupWorkRoot does nothing when the test made no work root.
class WorkDirsTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallArchiveSettings(true); }
  void TearDown() override {
    CleanupWorkRoot();
    InstallArchiveSettings(false);
  }
  // The folder is named after the process id in eight hexadecimal digits, with zeros in front:
  // process 420 gets 000001a4. It is worked out apart from WorkRoot, so that the two can be
  // compared.
  static std::string ExpectedRoot() {
    return GetHomeDir("\\Temp") + "\\unit_tests\\" +
           Format("%08lx", static_cast<unsigned long>(GetCurrentProcessId()));
  }
  // The blank in "Qel Home" is what makes the short form of the home folder visible in the tests.
  // The host links are for the test that puts links among the left-over files.
  ScopedInstallation installation_{kRoot, "Qel Home", ScopedInstallation::Links::kHostLinks};
};

TEST_F(WorkDirsTest, FirstWorkDirCreatesTheRootButNotTheFolder) {
  std::string first = MakeWorkDir("qel");
  EXPECT_EQ(WorkRoot, ExpectedRoot());
  EXPECT_EQ(WorkRoot.find(' '), std::string::npos) << "HomeDir is the short form";
  EXPECT_EQ(first, ExpectedRoot() + "\\qel00001.tmp");
  EXPECT_TRUE(FolderExists(WorkRoot));
  EXPECT_FALSE(FolderExists(first));
  // The name is handed out with nothing behind it, neither folder nor file, so the caller can use
  // it for either.
  EXPECT_FALSE(FileExists(first));
}

TEST_F(WorkDirsTest, NamesSkipWhatExistsAndRunInHexadecimal) {
  MakeFolders(ExpectedRoot());
  // Either kind of entry blocks a name. The file takes 1, so the first call gives 2; the folder
  // takes 3, so the second call gives 4, though 2 was never created: the counter only moves
  // forward.
  WriteFileBytes(ExpectedRoot() + "\\qel00001.tmp", "a file in the way");
  MakeFolders(ExpectedRoot() + "\\qel00003.tmp");
  EXPECT_EQ(MakeWorkDir("qel"), ExpectedRoot() + "\\qel00002.tmp");
  EXPECT_EQ(MakeWorkDir("qel"), ExpectedRoot() + "\\qel00004.tmp");

  // Both have to go back for the names to start at 1 again: the counter, and the folder with the
  // entries that block names. After that names[i] carries the number i + 1, so names[9] is 10,
  // written a, and names[15] is 16, written 10.
  WorkNameCounter = 0;
  RemovePath(ExpectedRoot());
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) names.push_back(MakeWorkDir("qel"));
  EXPECT_EQ(names[8], ExpectedRoot() + "\\qel00009.tmp");
  EXPECT_EQ(names[9], ExpectedRoot() + "\\qel0000a.tmp");
  EXPECT_EQ(names[15], ExpectedRoot() + "\\qel00010.tmp");
  // The seventeenth name is 11 in hexadecimal. The digits fill up what the prefix leaves of eight
  // characters: six after "ab", five after "qel".
  EXPECT_EQ(MakeWorkDir("ab"), ExpectedRoot() + "\\ab000011.tmp") << "prefix and digits: 8";
}

TEST_F(WorkDirsTest, RemovedRootIsMadeAgainAndTheCounterGoesOn) {
  MakeWorkDir("qel");
  // Clean-up empties WorkRoot but leaves the counter alone, so the next name is 2 although
  // qel00001.tmp is free again. A name from before the clean-up is thus not given out a second
  // time.
  CleanupWorkRoot();
  EXPECT_TRUE(WorkRoot.empty());
  EXPECT_FALSE(FolderExists(ExpectedRoot()));
  EXPECT_EQ(MakeWorkDir("qel"), ExpectedRoot() + "\\qel00002.tmp");
  EXPECT_TRUE(FolderExists(ExpectedRoot()));
  // This time the folder goes behind the program's back and WorkRoot still names it. MakeWorkDir
  // must not rely on the variable alone; without making the folder again it would return a name in
  // a folder that does not exist.
  RemovePath(ExpectedRoot());
  EXPECT_EQ(MakeWorkDir("qel"), ExpectedRoot() + "\\qel00003.tmp");
  EXPECT_TRUE(FolderExists(ExpectedRoot()));
}

TEST_F(WorkDirsTest, CleanupRemovesTheRootWithEverythingInIt) {
  std::string dir = MakeWorkDir("qel");
  ASSERT_EQ(MakeDirPath(dir + "\\nested"), 0);
  WriteFileBytes(dir + "\\nested\\file.txt", "x");
  // Windows refuses to delete a read-only file, so clean-up has to take the attribute off first,
  // or this one file would keep the whole tree in place.
  SetFileAttributesA((dir + "\\nested\\file.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteFileBytes(MakeWorkDir("qel"), "a temporary file");
  // Kept here because clean-up empties WorkRoot, and the check needs the old path.
  std::string root = WorkRoot;
  CleanupWorkRoot();
  EXPECT_FALSE(FolderExists(root));
  // Only the folder of this process goes. Its parent is shared with the folders of other processes
  // and stays.
  EXPECT_TRUE(FolderExists(GetHomeDir("\\Temp\\unit_tests")));
  EXPECT_TRUE(WorkRoot.empty());
}

TEST_F(WorkDirsTest, CleanupWithoutAWorkRootDoesNothing) {
  // The folder stands at the very path a work root would have, but no MakeWorkDir made it.
  // Clean-up goes by WorkRoot, which is empty, and not by the path it could work out.
  MakeFolders(ExpectedRoot());
  WriteFileBytes(ExpectedRoot() + "\\keep.txt", "keep");
  CleanupWorkRoot();
  EXPECT_TRUE(FileExists(ExpectedRoot() + "\\keep.txt"));
  EXPECT_TRUE(WorkRoot.empty());
  EXPECT_EQ(WorkNameCounter, 0u);
}

// What the entries of the clean-up tables are made as.
enum class Entry {
  kFile,
  kReadOnlyFile,
  kFolder,          // with a file two levels down
  kLinkToFolder,    // a host link to kRoot\outside
  kLinkToFile,      // a host link to kRoot\outside\target.txt
};

void MakeEntry(const std::string& path, Entry kind) {
  const std::string outside = std::string(kRoot) + "\\outside";
  switch (kind) {
    case Entry::kFile:
    case Entry::kReadOnlyFile:
      ASSERT_TRUE(WriteFileBytes(path, "left")) << path;
      if (kind == Entry::kReadOnlyFile) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
      return;
    case Entry::kFolder:
      ASSERT_TRUE(MakeFolders(path + "\\deep")) << path;
      ASSERT_TRUE(WriteFileBytes(path + "\\deep\\part.txt", "decrypted"));
      return;
    case Entry::kLinkToFolder:
      ASSERT_TRUE(MakeHostLink(outside, path)) << path;
      return;
    case Entry::kLinkToFile:
      ASSERT_TRUE(MakeHostLink(outside + "\\target.txt", path)) << path;
      return;
  }
}

// The clean-up after an ended run, as one table: the folders its list names
// (as a run notes them, and as anybody who can write the list may), and the
// entries in them and elsewhere. Only that run's own temporary names go, and
// only in the listed folders that are folders a run writes to.
TEST_F(WorkDirsTest, AnEndedRunsTemporaryNamesGoOnlyWhereARunMadeThem) {
  const std::string root = std::string(kRoot) + "\\";
  const std::string home = GetHomeDir();          // short, as a run notes it
  const std::string homeLong = installation_.Home();
  const std::string outside = root + "outside";
  ASSERT_TRUE(MakeFolders(outside));
  ASSERT_TRUE(WriteFileBytes(outside + "\\target.txt", "someone else's"));
  const TemporaryFolderPlaces places = {{home, root + "Trilogy\\Lib"}, {root + "System32"}};

  // The list's lines, in its order, with what the trace says of each.
  struct Listed {
    std::string line;
    const char* passedOver;  // why, or null for a folder that is cleaned
  };
  const Listed listed[] = {
      {home + "\\bin", nullptr},
      {homeLong + "\\config\\PX", nullptr},  // the long form of a place
      {root + "Trilogy\\Lib", nullptr},
      {root + "System32", nullptr},
      {root + "System32\\sub", "not a folder the installation writes to"},  // only the folder itself
      {root + "Unrelated", "not a folder the installation writes to"},
      {home + "\\linked", "a link or no folder on the way"},  // a link to kRoot\outside
      {home + "\\bin\\..\\help", "not a full path"},
      {"Qel Home\\rel", "not a full path"},  // relative to the current folder, kRoot
      {root + "gone", nullptr},              // no longer there: nothing to say
  };
  struct Row {
    const char* folder;  // below kRoot
    const char* name;
    Entry kind;
    bool removed;
  };
  const Row rows[] = {
      // That run's copies and the unzip library's files and folders.
      {"Qel Home\\bin", "~qel00001234a.tmp", Entry::kFile, true},
      {"Qel Home\\bin", "~QEL000012341F.TMP", Entry::kFile, true},
      {"Qel Home\\bin", "~qel00001234ffffffff.tmp", Entry::kReadOnlyFile, true},
      {"Qel Home\\bin", "~qel00001234b.tmp", Entry::kFolder, true},  // a tree built beside
      {"Qel Home\\bin", "~dz0123456789abcdef.tmp", Entry::kFolder, true},
      {"Qel Home\\bin", "~DZ0123456789ABCDEE.TMP", Entry::kFile, true},
      // Names that only look like ours, and another process's.
      {"Qel Home\\bin", "~qel00001235a.tmp", Entry::kFile, false},
      {"Qel Home\\bin", "~qel0000123.tmp", Entry::kFile, false},
      {"Qel Home\\bin", "~qel00001234.tmp", Entry::kFile, false},
      {"Qel Home\\bin", "~qel00001234xyz.tmp", Entry::kFile, false},
      {"Qel Home\\bin", "~qel00001234a.tmpx", Entry::kFile, false},
      {"Qel Home\\bin", "~qel00001234123456789.tmp", Entry::kFile, false},
      {"Qel Home\\bin", "~dz0123456789abcdeg.tmp", Entry::kFile, false},
      {"Qel Home\\bin", "~dz1.tmp", Entry::kFile, false},
      {"Qel Home\\bin", "~dz0123456789abcdef.tmp.txt", Entry::kFile, false},
      // Nothing of ours is named ".~old": a user's copies and folders stay.
      {"Qel Home\\bin", "qrs.mdl.~old0", Entry::kFile, false},
      {"Qel Home\\bin", "QRS.MDL.~OLD17", Entry::kFile, false},
      {"Qel Home\\bin", "Backup.~old2", Entry::kFolder, false},
      {"Qel Home\\bin", "qrs.mdl.~old", Entry::kFile, false},
      {"Qel Home\\bin", "qrs.~oldx", Entry::kFile, false},
      {"Qel Home\\bin", ".~old0", Entry::kFile, false},
      {"Qel Home\\bin", "keep.txt", Entry::kFile, false},
      {"Qel Home\\bin", "~qel.txt", Entry::kFile, false},
      {"Qel Home\\bin", "tempdirs.lst", Entry::kFile, false},
      // Links named like ours are nobody's temporary files.
      {"Qel Home\\bin", "~dz4444444444444444.tmp", Entry::kLinkToFolder, false},
      {"Qel Home\\bin", "~qel00001234c.tmp", Entry::kLinkToFile, false},
      // Below a listed folder: not listed itself.
      {"Qel Home\\bin\\sub", "~dz3333333333333333.tmp", Entry::kFile, false},
      {"Qel Home\\config\\PX", "~dz1111111111111111.tmp", Entry::kFolder, true},
      {"Trilogy\\Lib", "~qel000012341b.tmp", Entry::kFile, true},
      {"System32", "~qel00001234d.tmp", Entry::kFile, true},
      {"System32", "vendor.dll.~old1", Entry::kFile, false},
      {"System32\\sub", "~dz2222222222222222.tmp", Entry::kFile, false},
      // Listed, but no folder a run writes to.
      {"Unrelated", "~qel00001234e.tmp", Entry::kFile, false},
      {"Unrelated", "~dz5555555555555555.tmp", Entry::kFile, false},
      {"Unrelated", "~dz6666666666666666.tmp", Entry::kFolder, false},
      {"outside", "~dz7777777777777777.tmp", Entry::kFile, false},  // behind Qel Home\linked
      {"Qel Home\\help", "~dz8888888888888888.tmp", Entry::kFile, false},
      {"Qel Home\\rel", "~dz9999999999999999.tmp", Entry::kFile, false},
      // A folder of the installation that the run did not list.
      {"Qel Home\\data", "~dzaaaaaaaaaaaaaaaa.tmp", Entry::kFile, false},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(MakeFolders(root + row.folder));
    MakeEntry(root + row.folder + "\\" + row.name, row.kind);
  }
  ASSERT_TRUE(MakeHostLink(outside, home + "\\linked"));
  const std::string ended = GetHomeDir("\\Temp\\unit_tests\\00001234");
  MakeFolders(ended + "\\qel00001.tmp");
  WriteFileBytes(ended + "\\qel00001.tmp\\member.txt", "decrypted member");
  std::string list;
  for (const Listed& l : listed) list += l.line + "\r\n";
  WriteFileBytes(ended + "\\" + kTemporaryFolderList, list);

  PackageDir = kRoot;  // the trace goes there
  WriteTrace("start", true);
  SetCurrentDirectoryA(kRoot);
  RemoveStaleWorkRoots(places);

  for (const Row& row : rows) {
    const std::string path = root + row.folder + "\\" + row.name;
    EXPECT_EQ(GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES, row.removed)
        << row.folder << "\\" << row.name;
  }
  EXPECT_EQ(ReadFileBytes(outside + "\\target.txt"), "someone else's");
  EXPECT_FALSE(FolderExists(ended));
  std::vector<std::string> expected = {"start"};
  for (const Listed& l : listed) {
    if (l.passedOver != nullptr) {
      expected.push_back("Listed folder of an earlier run passed over, " +
                         std::string(l.passedOver) + ": " + l.line);
      continue;
    }
    unsigned removed = 0;
    for (const Row& row : rows) {
      removed += row.removed && EqualsNoCase(root + row.folder, LongFullPath(l.line)) ? 1 : 0;
    }
    if (removed > 0) {
      expected.push_back(Format("Removed %u temporary file(s) of an earlier run in %s", removed,
                                l.line.c_str()));
    }
  }
  expected.push_back("Removed work folder of an earlier run: " + ended);
  EXPECT_EQ(SplitTraceEntries(ReadFileBytes(root + "qel_inst.trc")), expected);
}

TEST_F(WorkDirsTest, FoldersOfTemporaryFilesAreNotedOnceAndNotInTheWorkRoot) {
  const std::string target = std::string(kRoot) + "\\bin";
  MakeFolders(target);
  WriteFileBytes(std::string(kRoot) + "\\new.txt", "new");
  // Without a work root nothing is noted.
  ASSERT_TRUE(CopyTree(std::string(kRoot) + "\\new.txt", target + "\\a.txt"));
  MakeWorkDir("qel");
  const std::string list = WorkRoot + "\\" + kTemporaryFolderList;
  // The list is still absent after MakeWorkDir, so the copy made before it was neither noted then
  // nor remembered for later.
  EXPECT_FALSE(FileExists(list));
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    ASSERT_TRUE(CopyTree(std::string(kRoot) + "\\new.txt", target + "\\" + name));
  }
  // No library is bound in this fixture, so nothing is extracted, yet the destination is in the
  // list below. The note does not depend on the extraction going well.
  UnzipArchive(ArchiveFixture("plain.zip"), std::string(kRoot) + "\\models", 1);
  const std::string work = MakeWorkDir("qel");
  MakeFolders(work);
  // The work folder is removed as a whole anyway, so a copy into it adds no line.
  ASSERT_TRUE(CopyTree(std::string(kRoot) + "\\new.txt", work + "\\x.txt"));
  // Three copies into bin give one line, and the folders stand in the order in which they were
  // first used.
  EXPECT_EQ(SplitLines(ReadFileBytes(list)),
            (std::vector<std::string>{target, std::string(kRoot) + "\\models"}));
}


// Which work roots go: every one named by a process id, whichever process has
// that id now (the run holds the run lock, so no run of ours has it), with what
// its list names; only the root this run has formed stays.
TEST_F(WorkDirsTest, EveryWorkRootOfAnEndedRunGoesWithItsLeftOvers) {
  const std::string parent = GetHomeDir("\\Temp\\unit_tests");
  // A live process that is no run of ours.
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  std::string line = "cmd.exe /c exit";
  ASSERT_TRUE(CreateProcessA((SystemFolder() + "\\cmd.exe").c_str(), &line[0], nullptr, nullptr,
                             FALSE, CREATE_SUSPENDED, nullptr, kRoot, &startup, &info));
  ScopedHandle child(info.hProcess);
  ScopedHandle childThread(info.hThread);
  struct EndChild {
    HANDLE process;
    ~EndChild() { TerminateProcess(process, 0); }
  } endChild = {child.get()};
  const auto idName = [](DWORD id) { return Format("%08lx", static_cast<unsigned long>(id)); };
  struct Root {
    std::string name;
    Entry kind;
    bool removed;
    const char* what;
  };
  const Root roots[] = {
      {"00fffff1", Entry::kFolder, true, "no process has the id"},
      {idName(GetCurrentProcessId()), Entry::kFolder, true, "this process's id, reused"},
      {idName(info.dwProcessId), Entry::kFolder, true, "a live program's id"},
      {"0000ABCD", Entry::kFolder, true, "upper-case digits"},
      {"not a run", Entry::kFolder, false, "another name"},
      {"0000123", Entry::kFolder, false, "seven digits"},
      {"0000123g", Entry::kFolder, false, "not hexadecimal"},
      {"00000abd", Entry::kFile, false, "a file"},  // odd: no process has the id
      {"00000def", Entry::kLinkToFolder, false, "a link"},
  };
  const TemporaryFolderPlaces places = {{GetHomeDir()}, {}};
  ASSERT_TRUE(MakeFolders(std::string(kRoot) + "\\outside"));
  for (const Root& root : roots) {
    ASSERT_TRUE(MakeFolders(parent));
    const std::string folder = parent + "\\" + root.name;
    if (root.kind != Entry::kFolder) {
      MakeEntry(folder, root.kind);
      continue;
    }
    // Each root's list names a folder of its own with that run's copy in it.
    const std::string listed = GetHomeDir("\\bin\\" + root.name);
    MakeFolders(listed);
    DWORD id = 0;
    const bool named = sscanf(root.name.c_str(), "%8lx", &id) == 1;
    WriteFileBytes(listed + "\\" + Format("~qel%08lx1.tmp", named ? id : 0ul), "partial copy");
    MakeFolders(folder + "\\qel00001.tmp");
    WriteFileBytes(folder + "\\qel00001.tmp\\member.txt", "decrypted member");
    WriteFileBytes(folder + "\\" + kTemporaryFolderList, listed + "\r\n");
  }
  RemoveStaleWorkRoots(places);
  for (const Root& root : roots) {
    EXPECT_EQ(!PathExists(parent + "\\" + root.name), root.removed) << root.what;
    if (root.kind == Entry::kFolder) {
      EXPECT_EQ(ListFolder(GetHomeDir("\\bin\\" + root.name)).empty(), root.removed) << root.what;
    }
  }

  // The root this run has formed is its own, whatever its list says.
  MakeWorkDir("qel");
  const std::string own = GetHomeDir("\\bin\\own");
  MakeFolders(own);
  const std::string copy = own + Format("\\~qel%08lx1.tmp", GetCurrentProcessId());
  WriteFileBytes(copy, "this run's copy");
  WriteFileBytes(WorkRoot + "\\" + kTemporaryFolderList, own + "\r\n");
  RemoveStaleWorkRoots(places);
  EXPECT_TRUE(FileExists(WorkRoot + "\\" + kTemporaryFolderList));
  EXPECT_TRUE(FileExists(copy));
}

// A temporary file another program holds open when the next run cleans up
// keeps its root's list, alone in the root, until a later run can remove it:
// no leftover of ours is forgotten.
TEST_F(WorkDirsTest, ATemporaryFileHeldOpenKeepsItsListForALaterRun) {
  const TemporaryFolderPlaces places = {{GetHomeDir()}, {}};
  const std::string ended = GetHomeDir("\\Temp\\unit_tests\\00004321");
  const std::string listed = GetHomeDir("\\bin");
  const std::string held = listed + "\\~dz00000000000000aa.tmp";
  const std::string free = listed + "\\~qel000043211.tmp";
  ASSERT_TRUE(MakeFolders(ended + "\\qel00001.tmp"));
  ASSERT_TRUE(MakeFolders(listed));
  WriteFileBytes(ended + "\\qel00001.tmp\\member.txt", "decrypted member");
  WriteFileBytes(ended + "\\" + kTemporaryFolderList, listed + "\r\n");
  WriteFileBytes(held, "held by a scanner");
  WriteFileBytes(free, "partial copy");
  PackageDir = kRoot;  // the trace goes there
  WriteTrace("start", true);
  {
    ScopedHandle holder = HoldFile(held, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(holder.valid());
    RemoveStaleWorkRoots(places);
  }
  EXPECT_FALSE(PathExists(free));
  EXPECT_TRUE(PathExists(held));
  EXPECT_EQ(ListFolder(ended), std::vector<std::string>{kTemporaryFolderList});
  RemoveStaleWorkRoots(places);
  EXPECT_FALSE(PathExists(held));
  EXPECT_FALSE(PathExists(ended));
  EXPECT_EQ(SplitTraceEntries(ReadFileBytes(std::string(kRoot) + "\\qel_inst.trc")),
            (std::vector<std::string>{
                "start", "Removed 1 temporary file(s) of an earlier run in " + listed,
                "Work folder of an earlier run kept with its list, 1 temporary file(s) in use: " + ended,
                "Removed 1 temporary file(s) of an earlier run in " + listed,
                "Removed work folder of an earlier run: " + ended}));
}

TEST_F(WorkDirsTest, MakeDirPathResults) {
  WriteFileBytes(std::string(kRoot) + "\\file.txt", "x");
  // A folder that is already there, the bare drive included, counts as success. A file at the path
  // or anywhere above it gives -1, and missing parents are made along the way, as for A\B\C.
  const struct {
    std::string path;
    int result;
    bool folderAfter;
  } cases[] = {
      {"C:", 0, true},
      {kRoot, 0, true},
      {std::string(kRoot) + "\\file.txt", -1, false},
      {std::string(kRoot) + "\\file.txt\\below", -1, false},
      {std::string(kRoot) + "\\A\\B\\C", 0, true},
      {std::string(kRoot) + "\\With Blank\\x", 0, true},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(MakeDirPath(path), c.result) << c.path;
    // The function is given a copy, so that a path cut up while the parents are made, and not put
    // back, would show here.
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(FolderExists(c.path), c.folderAfter) << c.path;
  }
  EXPECT_TRUE(FileExists(std::string(kRoot) + "\\file.txt"));
  // Nothing else was made on the way: the failed cases left no folder behind, and the file is
  // still a file. The names are expected in byte order, capitals before small letters.
  EXPECT_EQ(ListFolder(kRoot), (std::vector<std::string>{"A", "Qel Home", "With Blank", "file.txt"}));
}

// The record as the library sees it: every word but the listed ones is 0.
std::string ExpectedRecord(int mode, bool withPhrase) {
  // Mode 1 gives 0 in the words at 48 and 52, and mode 0 gives 1 in both. The pairs below are
  // offset and value; a word without a pair is expected to be 0, so a stray value anywhere in the
  // record fails the comparison.
  unsigned option = mode == 1 ? 0 : 1;
  std::vector<std::pair<int, unsigned>> words = {{0, 142}, {4, 8},       {36, 1},
                                                 {40, 1},  {48, option}, {52, option},
                                                 {56, 1},  {108, 1}};
  // The word at 92 is set only together with a pass phrase, so a record without one must leave it
  // 0.
  if (withPhrase) words.push_back({92, 1});
  return RecordHex(words);
}

TEST_F(WorkDirsTest, UnzipArchiveFillsTheRecordAndCallsWhileTheLibraryAnswersZero) {
  std::string log = std::string(kRoot) + "\\calls.txt";
  ScopedEnvironment record("QEL_DUNZIP_RECORD", log);
  // Zero means that the library wants to be called again. Four zeros and then 25 make five calls,
  // and the 25 ends the loop as a success.
  ScopedEnvironment answers("QEL_DUNZIP_ANSWERS", "0,0,0,0,25");
  ScopedUnzipLibrary library(ArchiveLibFixture("recording"));
  std::string archive = "C:\\Some Package\\install.zip";
  std::string destination = "C:\\Some Work\\qel00001.tmp";
  for (int mode : {0, 1}) {
    // The log is removed before each mode, so that the five calls read back are those of this mode
    // alone.
    DeleteFileA(log.c_str());
    EXPECT_EQ(UnzipArchive(archive, destination, mode), UnzipOutcome::kUnzipped) << mode;
    std::vector<RecordedCall> calls = ReadRecordedCalls(log);
    ASSERT_EQ(calls.size(), 5u);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(calls[i].index, i);
      EXPECT_EQ(calls[i].archive, archive);
      EXPECT_EQ(calls[i].destination, destination);
      EXPECT_EQ(calls[i].phraseLength, 6);
      // The record is compared on each of the five calls, so UnzipArchive has to hand over the
      // same contents every time, even if the library changed them in between.
      EXPECT_EQ(calls[i].record, ExpectedRecord(mode, true)) << "mode " << mode << " call " << i;
    }
  }
}

TEST_F(WorkDirsTest, WithoutSettingsNoPassPhraseIsPassed) {
  // This takes back what SetUp installed. The phrase then has length 0 and the word at 92 stays 0,
  // while the rest of the record is as before.
  InstallArchiveSettings(false);
  std::string log = std::string(kRoot) + "\\calls.txt";
  ScopedEnvironment record("QEL_DUNZIP_RECORD", log);
  ScopedUnzipLibrary library(ArchiveLibFixture("recording"));
  EXPECT_EQ(UnzipArchive("C:\\a.zip", "C:\\dest", 0), UnzipOutcome::kUnzipped);
  std::vector<RecordedCall> calls = ReadRecordedCalls(log);
  ASSERT_EQ(calls.size(), 1u) << "25 at once: one call";
  EXPECT_EQ(calls[0].phraseLength, 0);
  EXPECT_EQ(calls[0].record, ExpectedRecord(0, false));
}

TEST_F(WorkDirsTest, TheOutcomeIsThatOfTheLibrarysLastAnswer) {
  const struct {
    const char* answers;
    UnzipOutcome outcome;
  } cases[] = {
      {"25", UnzipOutcome::kUnzipped},
      {"0,0,25", UnzipOutcome::kUnzipped},
      {"102", UnzipOutcome::kArchiveMissing},  // cannot be opened
      {"0,103", UnzipOutcome::kDamaged},       // format, CRC, data
      {"107", UnzipOutcome::kDamaged},
      {"108", UnzipOutcome::kDamaged},
      {"104", UnzipOutcome::kUnsupported},  // method, encryption
      {"105", UnzipOutcome::kUnsupported},
      {"0,106", UnzipOutcome::kWrongPassPhrase},
      {"110", UnzipOutcome::kUnsafeMember},  // name leaving the destination, link
      {"111", UnzipOutcome::kUnsafeMember},
      {"109", UnzipOutcome::kCouldNotWrite},  // write, destination, exists
      {"112", UnzipOutcome::kCouldNotWrite},
      {"113", UnzipOutcome::kCouldNotWrite},
      {"101", UnzipOutcome::kLibraryError},  // record refused
      {"3", UnzipOutcome::kLibraryError},  // codes the library does not have
      {"0,0,7", UnzipOutcome::kLibraryError},
      // A library that answers -1 itself is there: only a missing entry point
      // is a missing library.
      {"-1", UnzipOutcome::kLibraryError},
  };
  // The library stays bound over all the cases and only the answers change. The paths need not
  // exist, because the recording library does not open them.
  ScopedUnzipLibrary library(ArchiveLibFixture("recording"));
  for (const auto& c : cases) {
    ScopedEnvironment answers("QEL_DUNZIP_ANSWERS", c.answers);
    EXPECT_EQ(UnzipArchive("C:\\a.zip", "C:\\dest", 0), c.outcome) << c.answers;
  }
}

TEST_F(WorkDirsTest, WithoutTheEntryPointNothingIsCalledAndTheLibraryIsMissing) {
  // This is the precondition of the test: a binding left over from an earlier test would make the
  // next line call a real library.
  ASSERT_EQ(DunzipEntryPoint(), nullptr);
  EXPECT_EQ(UnzipArchive(ArchiveFixture("plain.zip"), kRoot, 0), UnzipOutcome::kLibraryMissing);
  EXPECT_FALSE(FileExists(std::string(kRoot) + "\\plain_payload.txt"));
}

// The real library, with the archives made by Info-ZIP zip.
class RealUnzipTest : public WorkDirsTest {
 protected:
  // The settings come first, from the base class, then the library. If the library cannot be
  // loaded the test ends here, with the folder named, and not in a row of library-missing
  // outcomes.
  void SetUp() override {
    WorkDirsTest::SetUp();
    library_.reset(new ScopedUnzipLibrary(BinDir() + "\\DUNZIP32.DLL"));
    ASSERT_NE(DunzipEntryPoint(), nullptr) << "no DUNZIP32.DLL in " << BinDir();
    // The destination lies two levels below the root, so that a member which climbs out of it
    // lands in a folder the tests can list.
    dest_ = std::string(kRoot) + "\\outer\\dest";
    MakeFolders(dest_);
  }
  void TearDown() override {
    library_.reset();
    WorkDirsTest::TearDown();
  }
  std::unique_ptr<ScopedUnzipLibrary> library_;
  std::string dest_;
};

TEST_F(RealUnzipTest, EncryptedAndPlainArchivesExtractWithTheSetting) {
  EXPECT_EQ(UnzipArchive(ArchiveFixture("install.zip"), dest_, 0), UnzipOutcome::kUnzipped);
  EXPECT_EQ(ListFolder(dest_), (std::vector<std::string>{"cfgapp.zip", "help.zip", "install_note.txt",
                                                         "plstadmn.zip", "tesmarq.zip"}));
  EXPECT_EQ(ReadFileBytes(dest_ + "\\install_note.txt"), "install archive\r\n");
  // A member just extracted is the archive of the second call, so its bytes must have come out
  // whole. The destination holds a "..", which resolves to outer\nested: such a step is accepted
  // in the destination, though not in the name of a member.
  EXPECT_EQ(UnzipArchive(dest_ + "\\cfgapp.zip", dest_ + "\\..\\nested", 0),
            UnzipOutcome::kUnzipped);
  EXPECT_EQ(ReadFileBytes(std::string(kRoot) + "\\outer\\nested\\cfgapp_payload.txt"),
            "payload of cfgapp.zip\r\n");
  EXPECT_EQ(UnzipArchive(ArchiveFixture("plain.zip"), dest_, 1), UnzipOutcome::kUnzipped);
  EXPECT_EQ(ReadFileBytes(dest_ + "\\plain_payload.txt"), "plain payload\r\n");
}

TEST_F(RealUnzipTest, WithoutTheSettingOnlyPlainArchivesExtract) {
  InstallArchiveSettings(false);
  // The plain archive still extracts without a phrase, so the refusal comes from the encrypted
  // members and not from the absent settings as such.
  EXPECT_EQ(UnzipArchive(ArchiveFixture("install.zip"), dest_, 0), UnzipOutcome::kWrongPassPhrase);
  EXPECT_FALSE(FileExists(dest_ + "\\cfgapp.zip"));
  EXPECT_EQ(UnzipArchive(ArchiveFixture("plain.zip"), dest_, 0), UnzipOutcome::kUnzipped);
  EXPECT_EQ(ReadFileBytes(dest_ + "\\plain_payload.txt"), "plain payload\r\n");
}

// Every outcome that an archive can bring about, each from an archive made by
// Info-ZIP zip (or a damaged copy of one), each into a folder of its own.
TEST_F(RealUnzipTest, EachOutcomeOfARealArchive) {
  const struct {
    const char* archive;
    const char* destination;  // below kRoot\outer; "file.txt" is a file, not a folder
    UnzipOutcome outcome;
  } cases[] = {
      {"plain.zip", "plain", UnzipOutcome::kUnzipped},
      {"install.zip", "encrypted", UnzipOutcome::kUnzipped},
      {"no such.zip", "missing", UnzipOutcome::kArchiveMissing},
      {"hostile\\crc.zip", "crc", UnzipOutcome::kDamaged},
      {"hostile\\random.zip", "random", UnzipOutcome::kDamaged},
      {"hostile\\bzip2.zip", "bzip2", UnzipOutcome::kUnsupported},
      {"hostile\\wrongpass.zip", "wrongpass", UnzipOutcome::kWrongPassPhrase},
      {"hostile\\traversal.zip", "traversal", UnzipOutcome::kUnsafeMember},
      {"plain.zip", "file.txt", UnzipOutcome::kCouldNotWrite},
  };
  const std::string outer = std::string(kRoot) + "\\outer";
  WriteFileBytes(outer + "\\file.txt", "not a folder");
  for (const auto& c : cases) {
    const std::string destination = outer + "\\" + c.destination;
    // For "file.txt" the file written above is left in the way. Each other destination is made
    // first, so its outcome comes from the archive and not from a missing folder.
    if (!FileExists(destination)) MakeFolders(destination);
    EXPECT_EQ(UnzipArchive(ArchiveFixture(c.archive), destination, 0), c.outcome)
        << c.archive << " into " << c.destination;
  }
  // The failures must leave no trace of themselves: the file in the way keeps its contents, and
  // the folders of the refused archives hold not even an empty file.
  EXPECT_EQ(ReadFileBytes(outer + "\\file.txt"), "not a folder");
  EXPECT_EQ(ListFolder(outer + "\\missing"), std::vector<std::string>{});
  EXPECT_EQ(ListFolder(outer + "\\wrongpass"), std::vector<std::string>{});
  EXPECT_EQ(ListFolder(outer + "\\bzip2"), std::vector<std::string>{});
}

// The steps' account: the trace texts they give, and a failure of the run for
// an archive that is there but did not extract.
TEST_F(RealUnzipTest, ReportedUnzipTracesItsTextsAndCountsArchivesThatAreThere) {
  const std::string good = ArchiveFixture("plain.zip");
  const std::string damaged = ArchiveFixture("hostile\\crc.zip");
  const std::string missing = ArchiveFixture("no such.zip");
  // A null success format leaves a success untraced, but a failure is traced in any case. Only an
  // archive that is there counts as a failure of the run: the damaged one adds an entry, the
  // missing one is traced and not counted.
  const struct {
    std::string archive;
    const char* unzippedFormat;
    UnzipOutcome outcome;
    std::vector<std::string> trace;
    std::vector<std::string> failures;
  } cases[] = {
      {good, "Unzip Successful: %s to %s", UnzipOutcome::kUnzipped,
       {"Unzip Successful: " + good + " to " + dest_}, {}},
      {good, nullptr, UnzipOutcome::kUnzipped, {}, {}},
      {damaged, "Unzip Successful: %s to %s", UnzipOutcome::kDamaged,
       {"Could not unzip: " + damaged + " to " + dest_}, {"could not unzip " + damaged}},
      {missing, nullptr, UnzipOutcome::kArchiveMissing,
       {"Could not unzip: " + missing + " to " + dest_}, {}},
  };
  PackageDir = kRoot;  // the trace goes there
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive + (c.unzippedFormat ? " with" : " without") + " a success text");
    // The trace starts afresh with this one entry, which is taken off again below. What is left is
    // exactly what UnzipReported wrote.
    WriteTrace("start", true);
    // The failures are collected for the whole run, so those of the case before have to go first.
    ResetRunFailures();
    EXPECT_EQ(UnzipReported(c.archive, dest_, 0, "Could not unzip: %s to %s", c.unzippedFormat),
              c.outcome);
    std::vector<std::string> trace =
        SplitTraceEntries(ReadFileBytes(std::string(kRoot) + "\\qel_inst.trc"));
    ASSERT_FALSE(trace.empty());
    trace.erase(trace.begin());
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(RunFailures(), c.failures);
  }
}

TEST_F(RealUnzipTest, HostileArchivesFailAndLeaveNothingOutsideOrHalfWritten) {
  // All the archives go into the same folder, one after the other, so a single look at the end
  // covers whatever any of them left behind.
  const char* const archives[] = {"traversal.zip", "wrongpass.zip", "crc.zip", "truncated.zip",
                                  "random.zip", "bzip2.zip"};
  for (const char* name : archives) {
    EXPECT_NE(UnzipArchive(ArchiveFixture(std::string("hostile\\") + name), dest_, 0),
              UnzipOutcome::kUnzipped)
        << name;
  }
  // Only the traversal archive's good member may have landed, and only inside.
  std::vector<std::string> inside = ListFolder(dest_);
  // Two results are accepted, because the traversal archive can be refused before or after its
  // good member is written. If that member is there, it must be complete.
  EXPECT_TRUE(inside.empty() || inside == std::vector<std::string>{"good.txt"})
      << ::testing::PrintToString(inside);
  if (!inside.empty()) {
    EXPECT_EQ(ReadFileBytes(dest_ + "\\good.txt"), "good member\r\n");
  }
  EXPECT_EQ(ListFolder(std::string(kRoot) + "\\outer"), std::vector<std::string>{"dest"});
  // GetFileAttributesA finds files and folders alike, so an invalid result means that nothing of
  // that name was made. The last path is two levels above the destination.
  for (const char* outside : {"C:\\evil.txt", "C:\\abcd", "C:\\Work Dirs Test\\evil.txt"}) {
    EXPECT_EQ(GetFileAttributesA(outside), INVALID_FILE_ATTRIBUTES) << outside;
  }
}

}  // namespace
