// Folder trees: deletion with its message, copying, the silent removal.
#include "archive/folder_tree.h"

#include <gtest/gtest.h>

#include <direct.h>

#include <algorithm>
#include <map>

#include "framework/file_removal.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "tests/support/box_watcher.h"
#include "tests/support/held_file.h"
#include "tests/support/test_env.h"

namespace {

// The fixture removes this folder whole before and after each test, so whatever a test lays below
// it is gone by the next one.
const char kRoot[] = "C:\\Folder Tree Test";

std::string At(const std::string& sub) { return std::string(kRoot) + "\\" + sub; }

// The current folder belongs to the whole process, not to one test, and both kinds of removal
// tested here may change it, so tests read it back to see where they were left.
std::string CurrentDir() {
  char dir[MAX_PATH] = {};
  _getcwd(dir, MAX_PATH);
  return dir;
}

// Sets the whole attribute word rather than adding a bit: a file that was hidden before this call
// is only read-only after it.
void SetReadOnly(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); }

// Gives each test an empty root folder and puts the process back in the folder it started from,
// since some tests step into a tree or are moved out of one by the removal they check.
class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before any test code runs, so that it is the folder the process was started in or left
    // in, not one below the root.
    saved_ = CurrentDir();
    RemovePath(kRoot);
    MakeFolders(kRoot);
  }
  void TearDown() override {
    // Leaving comes first: Windows keeps a process's current folder open, so the root could not be
    // removed while the process still stands in it or below it.
    _chdir(saved_.c_str());
    RemovePath(kRoot);
  }
  // A tree with read-only files at two levels and an empty folder.
  void MakeTree(const std::string& top) {
    // The deepest path is enough, as the folders above it, `top` included, are made on the way.
    MakeFolders(top + "\\sub\\deep");
    MakeFolders(top + "\\empty");
    WriteFileBytes(top + "\\a.txt", "a");
    WriteFileBytes(top + "\\sub\\b.txt", "bb");
    WriteFileBytes(top + "\\sub\\deep\\c.bin", std::string(300, 'c'));
    // Set only after all the bytes are written, because a read-only file cannot be opened for
    // writing.
    SetReadOnly(top + "\\a.txt");
    SetReadOnly(top + "\\sub\\deep\\c.bin");
  }
  // The current folder as SetUp found it, for TearDown to return to.
  std::string saved_;
};

// Four kinds of argument go through one call: a tree, a single read-only file, a path where
// nothing stands and an empty path. None of them may bring up a box, so a missing target counts as
// nothing to do, not as a failure.
TEST_F(FolderTreeTest, DeleteTreeRemovesReadOnlyFilesAndWholeTreesWithoutAMessage) {
  MakeTree(At("tree"));
  WriteFileBytes(At("lonely.txt"), "ro");
  SetReadOnly(At("lonely.txt"));
  BoxWatcher watcher;
  DeleteTree(At("tree"));
  DeleteTree(At("lonely.txt"));
  DeleteTree(At("missing"));
  DeleteTree("");
  // The watcher is stopped before its boxes are read, an order that the other tests here keep too.
  watcher.Stop();
  EXPECT_FALSE(FolderExists(At("tree")));
  EXPECT_FALSE(FileExists(At("lonely.txt")));
  EXPECT_TRUE(watcher.Boxes().empty());
  // The parent has to survive: neither the missing path nor the empty one may widen the deletion
  // to the folder above.
  EXPECT_TRUE(FolderExists(kRoot));
}

TEST_F(FolderTreeTest, DeleteTreeOfTheCurrentFolderMovesToItsParent) {
  MakeTree(At("here"));
  // Makes the tree the process's current folder, which Windows will not remove, so the deletion
  // has to step out of it first.
  ASSERT_EQ(_chdir(At("here").c_str()), 0);
  DeleteTree(At("here"));
  EXPECT_FALSE(FolderExists(At("here")));
  // Compared without regard to case, as Windows treats paths that differ only in case as the same.
  EXPECT_TRUE(EqualsNoCase(CurrentDir(), kRoot)) << CurrentDir();
}

TEST_F(FolderTreeTest, FolderThatWillNotGoIsReportedInnermostFirst) {
  // This is the one test here that expects boxes to appear; those that expect none also run
  // without a display.
  if (!HaveDisplay()) GTEST_SKIP() << "message boxes need a display";
  MakeFolders(At("held\\inner"));
  WriteFileBytes(At("held\\inner\\locked.txt"), "held");
  WriteFileBytes(At("held\\inner\\free.txt"), "free");
  WriteFileBytes(At("held\\other.txt"), "other");
  {
    // The hold lasts for this block only, so the box checks run while the file is still held, and
    // the root can be removed at the end.
    ScopedHandle locked = HoldFile(At("held\\inner\\locked.txt"));
    ASSERT_TRUE(locked.valid());
    BoxWatcher watcher;
    DeleteTree(At("held"));
    watcher.Stop();
    std::vector<SeenBox> boxes = watcher.Boxes();
    // One box for each folder that stays and none for the locked file itself. The inner folder
    // comes first because a folder is tried only after its contents, and the outer one then fails
    // since the inner one is still in it.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Fail to delete directory " + At("held\\inner"));
    EXPECT_EQ(boxes[1].text, "Fail to delete directory " + At("held"));
    EXPECT_FALSE(boxes[0].hasIcon);
  }
  EXPECT_TRUE(FileExists(At("held\\inner\\locked.txt")));
  // The deletion does not stop at the first failure: the held file's neighbour and the file one
  // level up are gone all the same.
  EXPECT_FALSE(FileExists(At("held\\inner\\free.txt")));
  EXPECT_FALSE(FileExists(At("held\\other.txt")));
}

// The destination starts with a folder the source lacks and with a different a.txt, so the copy
// has to remove, replace and add in one call. Merging the two trees would leave `stale` in the
// first listing.
TEST_F(FolderTreeTest, CopyTreeOfAFolderLeavesExactlyTheSourceEntries) {
  MakeTree(At("src"));
  MakeFolders(At("dst\\stale"));
  WriteFileBytes(At("dst\\stale\\old.txt"), "old");
  WriteFileBytes(At("dst\\a.txt"), "previous a");
  EXPECT_TRUE(CopyTree(At("src"), At("dst")));
  EXPECT_EQ(ListFolder(At("dst")), (std::vector<std::string>{"a.txt", "empty", "sub"}));
  EXPECT_EQ(ListFolder(At("dst\\sub")), (std::vector<std::string>{"b.txt", "deep"}));
  EXPECT_EQ(ReadFileBytes(At("dst\\a.txt")), "a");
  EXPECT_EQ(ReadFileBytes(At("dst\\sub\\deep\\c.bin")), std::string(300, 'c'));
  // A copy has the attributes of a new file.
  EXPECT_FALSE(GetFileAttributesA(At("dst\\a.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST_F(FolderTreeTest, CopyTreeOfAThousandByteFileGivesTheSameBytesAndAFreshTime) {
  std::string bytes;
  // 7 is odd, so each run of 256 bytes holds all 256 values: it starts at 3, reaches 255 at i =
  // 36, wraps to 6 at i = 37 and gives 0 at i = 219. A copy that stops at a zero byte or
  // translates line ends would show.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 7 + 3) & 0xFF);
  WriteFileBytes(At("source.bin"), bytes);
  {
    // The right to write attributes is enough to set a file's times. The handle shares nothing, so
    // it has to be closed at the end of the block before the copy can open the source.
    ScopedHandle file(CreateFileA(At("source.bin").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    // The third field is the day of the week, which SystemTimeToFileTime ignores; the day of the
    // month is the 3 after it.
    SYSTEMTIME old = {2001, 2, 6, 3, 4, 5, 6, 0};
    FILETIME oldTime;
    SystemTimeToFileTime(&old, &oldTime);
    SetFileTime(file.get(), nullptr, nullptr, &oldTime);
  }
  // The old file is five times as long as the new one, so bytes left over from it past the first
  // 1000 would show in the comparison.
  WriteFileBytes(At("target.bin"), std::string(5000, 'z'));
  EXPECT_TRUE(CopyTree(At("source.bin"), At("target.bin")));
  EXPECT_EQ(ReadFileBytes(At("target.bin")), bytes);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(At("target.bin").c_str(), GetFileExInfoStandard, &data);
  SYSTEMTIME written;
  FileTimeToSystemTime(&data.ftLastWriteTime, &written);
  // The Win32 CopyFile carries the source's write time over, so a copy made with it alone would
  // still say 2001 here.
  EXPECT_GT(written.wYear, 2001);
}

TEST_F(FolderTreeTest, CopyTreeFailuresAreReported) {
  // Nothing to put in its place: the destination stays.
  WriteFileBytes(At("existing.txt"), "old");
  EXPECT_FALSE(CopyTree(At("missing"), At("existing.txt")));
  EXPECT_EQ(ReadFileBytes(At("existing.txt")), "old");

  MakeTree(At("src"));
  // The source is whole and readable here, so the failure comes from the missing parent alone,
  // which the copy must not make by itself.
  EXPECT_FALSE(CopyTree(At("src"), At("no parent\\dst")));
  EXPECT_FALSE(FolderExists(At("no parent")));

  // An empty destination is refused, and the source must come through the refused copy untouched.
  EXPECT_FALSE(CopyTree(At("src\\sub\\b.txt"), ""));
  EXPECT_TRUE(FileExists(At("src\\sub\\b.txt")));

  // A source file that cannot be read: nothing is left under its copy's name.
  ScopedHandle locked = HoldFile(At("src\\sub\\b.txt"));
  ASSERT_TRUE(locked.valid());
  // False means that the copy is incomplete, not that nothing was written: the rest of the tree is
  // in place afterwards.
  EXPECT_FALSE(CopyTree(At("src"), At("copy")));
  EXPECT_FALSE(FileExists(At("copy\\sub\\b.txt")));
  EXPECT_EQ(ReadFileBytes(At("copy\\a.txt")), "a") << "the rest is still copied";
}

// A folder's files are put in place several at a time: every one lands, read-only
// old ones replaced, a held one keeps its bytes and fails the copy alone, and
// no temporary file is left.
TEST_F(FolderTreeTest, FolderCopyOfManyFilesReplacesEachAndFailsOnlyTheHeldOne) {
  constexpr int kFiles = 40;
  MakeFolders(At("many\\src"));
  MakeFolders(At("many\\dst"));
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "\\file" + std::to_string(i) + ".dat";
    WriteFileBytes(At("many\\src") + name, "new " + std::to_string(i));
    // Even numbers have an old file, and every second one of those is read-only: of 40 files, 20
    // are new at the destination, 10 replace a writable file and 10 a read-only one.
    if (i % 2 == 0) {
      WriteFileBytes(At("many\\dst") + name, "old " + std::to_string(i));
      if (i % 4 == 0) SetReadOnly(At("many\\dst") + name);
    }
  }
  // 6 is even but no multiple of 4, so this file has old bytes to keep and is not read-only: only
  // the hold can make it fail.
  ScopedHandle held = HoldFile(At("many\\dst\\file6.dat"));
  ASSERT_TRUE(held.valid());
  EXPECT_FALSE(CopyTree(At("many\\src"), At("many\\dst")));
  // Let go before the loop, which reads this file back too.
  held.reset();
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "\\file" + std::to_string(i) + ".dat";
    EXPECT_EQ(ReadFileBytes(At("many\\dst") + name), (i == 6 ? "old " : "new ") + std::to_string(i))
        << name;
  }
  const std::vector<std::string> left = WalkFolder(At("many\\dst"), "*.*");
  // The exact count already rules out any extra file; the loop after it names a leftover by its
  // prefix.
  EXPECT_EQ(left.size(), static_cast<size_t>(kFiles));
  for (const std::string& name : left) EXPECT_NE(name.substr(0, 4), "~qel") << name;
}

// Sets the creation, access and write times alike. It has to follow the last write to the file,
// which would bring the time back to now, and no other handle may be open on it, since this one
// shares nothing.
void SetOldWriteTime(const std::string& path) {
  ScopedHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  SYSTEMTIME old = {2001, 2, 6, 3, 4, 5, 6, 0};
  FILETIME oldTime;
  SystemTimeToFileTime(&old, &oldTime);
  SetFileTime(file.get(), &oldTime, &oldTime, &oldTime);
}

// The data starts zeroed, and a zero FILETIME falls in 1601, so a file whose times could not be
// read fails the callers' check for a year after 2001 instead of passing it.
int WriteYear(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  SYSTEMTIME written;
  FileTimeToSystemTime(&data.ftLastWriteTime, &written);
  return written.wYear;
}

// Copies together, with and without taking the files from their source: each
// destination ends as a copy would leave it (the bytes, a fresh time, the
// attributes of a new file, a folder holding exactly the source's entries);
// taken files are gone from the source, files a copy must make (read-only
// ones) and every file without takeFiles stay there; a held destination keeps
// its bytes, fails alone and keeps its source file.
TEST_F(FolderTreeTest, CopiesTogetherTakeWhatTheyMayAndEndAsCopies) {
  // Each pass lays both folders afresh, since the first one changes the installed files and the
  // second one empties part of the work folder.
  for (bool take : {false, true}) {
    SCOPED_TRACE(take ? "taking" : "copying");
    RemovePath(At("work"));
    RemovePath(At("bin"));
    // The destination gets `forms` but not `deep`, so the folder copy has to make the inner folder
    // itself.
    MakeFolders(At("work\\forms\\deep"));
    MakeFolders(At("bin\\forms"));
    struct Entry {
      const char* name;
      const char* bytes;
      bool readOnly;  // in the source: a copy is made
    } entries[] = {
        {"plain.txt", "plain new", false},      {"over.txt", "over new", false},
        {"locked.txt", "locked new", true},     {"held.txt", "held new", false},
        {"forms\\a.frm", "form a", false},      {"forms\\b.frm", "form b", true},
        {"forms\\deep\\c.frm", "form c", false},
    };
    for (const Entry& e : entries) {
      WriteFileBytes(At("work\\") + e.name, e.bytes);
      // The old time goes on the source, so that a file merely moved over, with its time
      // unchanged, would fail the check for a fresh one.
      SetOldWriteTime(At("work\\") + e.name);
      if (e.readOnly) SetReadOnly(At("work\\") + e.name);
    }
    WriteFileBytes(At("bin\\over.txt"), "over old");
    SetReadOnly(At("bin\\over.txt"));
    WriteFileBytes(At("bin\\held.txt"), "held old");
    WriteFileBytes(At("bin\\forms\\stale.frm"), "stale");
    WriteFileBytes(At("bin\\other.dll"), "not the source's");
    ScopedHandle held = HoldFile(At("bin\\held.txt"));
    ASSERT_TRUE(held.valid());

    std::vector<TreeCopy> copies;
    // Five copies cover the seven entries, as `forms` brings three of them. The results come back
    // in this order, so the one false, at index 3, belongs to held.txt.
    for (const char* name : {"plain.txt", "over.txt", "locked.txt", "held.txt", "forms"}) {
      copies.push_back({At("work\\") + name, At("bin\\") + name});
    }
    EXPECT_EQ(CopyTreesTogether(copies, take),
              (std::vector<bool>{true, true, true, false, true}));
    held.reset();

    for (const Entry& e : entries) {
      const std::string source = At("work\\") + e.name, copy = At("bin\\") + e.name;
      if (std::string(e.name) == "held.txt") {
        EXPECT_EQ(ReadFileBytes(copy), "held old");
        EXPECT_EQ(ReadFileBytes(source), e.bytes);
        continue;
      }
      EXPECT_EQ(ReadFileBytes(copy), e.bytes) << e.name;
      EXPECT_GT(WriteYear(copy), 2001) << e.name;
      EXPECT_FALSE(GetFileAttributesA(copy.c_str()) & FILE_ATTRIBUTE_READONLY) << e.name;
      // Without taking, every source is still there. With it, plain.txt is gone (false || false),
      // while the read-only locked.txt stays (false || true).
      EXPECT_EQ(FileExists(source), !take || e.readOnly) << e.name;
    }
    // stale.frm is gone because `forms` is itself a destination and ends with exactly the source's
    // entries. `bin` is only the parent of the destinations, so other.dll, which no copy names,
    // stays.
    EXPECT_EQ(ListFolder(At("bin\\forms")), (std::vector<std::string>{"a.frm", "b.frm", "deep"}));
    EXPECT_EQ(ReadFileBytes(At("bin\\other.dll")), "not the source's");
    for (const char* folder : {"bin", "bin\\forms", "bin\\forms\\deep"}) {
      for (const std::string& name : ListFolder(At(folder))) {
        EXPECT_NE(name.substr(0, 4), "~qel") << folder << "\\" << name;
      }
    }
  }
}

// What stands at a path as a step's record sees it: bytes, attributes and the
// time of the last write.
std::string FileState(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  // The low half of the time is padded to eight digits so that different times cannot print alike:
  // without it, halves 1 and 23 would both read as 123, as would 12 and 3.
  return Format("attributes %lx, written %lx%08lx, ", static_cast<unsigned long>(data.dwFileAttributes),
                static_cast<unsigned long>(data.ftLastWriteTime.dwHighDateTime),
                static_cast<unsigned long>(data.ftLastWriteTime.dwLowDateTime)) +
         ReadFileBytes(path);
}

// A destination file that already holds its source's bytes is left as it is,
// time and attributes included, in every way a copy is made (a file, a
// folder's files several at a time, copies together, files taken from a work
// folder, which then stay there); a file of the same size whose bytes differ
// only past the first block of the comparison, and one of another size, are
// replaced as before.
TEST_F(FolderTreeTest, CopiesLeaveAFileThatHoldsTheSameBytesAsItIs) {
  std::string big(300000, '\0');
  // The i / 251 term shifts the pattern as it goes on, so that stretches far apart differ: byte 0
  // is 0, byte 256 is 1 and byte 65536 is 5 (261 & 0xFF). Data put at the wrong offset would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  std::string bigChanged = big;
  // Flipping one bit changes the byte whatever its value, and the size stays at 300000, so only a
  // comparison that reads to the very last byte tells the two apart.
  bigChanged.back() = static_cast<char>(bigChanged.back() ^ 1);
  struct Entry {
    const char* name;
    std::string source;
    bool present;  // installed before the copy, holding `installed`
    std::string installed;
    // What the test expects: true just where an installed file equals its source, two empty files
    // included.
    bool kept;
  };
  const std::vector<Entry> entries = {
      {"same.dll", big, true, big, true},
      {"same small.ini", "x", true, "x", true},
      {"empty.txt", "", true, "", true},
      {"late difference.dll", bigChanged, true, big, false},
      {"other size.txt", "new", true, "older", false},
      {"new.txt", "new", false, "", false},
  };
  enum class How { kFileByFile, kFolder, kTogether, kTaking };
  const std::pair<How, const char*> ways[] = {{How::kFileByFile, "file by file"},
                                              {How::kFolder, "the folder"},
                                              {How::kTogether, "together"},
                                              {How::kTaking, "taking"}};
  for (const auto& way : ways) {
    const How how = way.first;
    SCOPED_TRACE(way.second);
    RemovePath(At("work"));
    RemovePath(At("bin"));
    MakeFolders(At("work"));
    MakeFolders(At("bin"));
    std::map<std::string, std::string> before;
    for (const Entry& e : entries) {
      WriteFileBytes(At("work\\") + e.name, e.source);
      if (!e.present) continue;
      const std::string installed = At("bin\\") + e.name;
      WriteFileBytes(installed, e.installed);
      SetOldWriteTime(installed);
      // A newly made copy has neither attribute, so putting the same bytes in place again would
      // change the recorded state even though the contents match.
      SetFileAttributesA(installed.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
      // Recorded last, once the time and the attributes are set, as both are part of the state.
      before[e.name] = FileState(installed);
    }
    std::vector<TreeCopy> copies;
    for (const Entry& e : entries) copies.push_back({At("work\\") + e.name, At("bin\\") + e.name});
    switch (how) {
      case How::kFileByFile:
        for (const TreeCopy& c : copies) EXPECT_TRUE(CopyTree(c.source, c.destination)) << c.destination;
        break;
      case How::kFolder:
        // `bin` holds no name that the source lacks, so this way has nothing to remove and can be
        // judged by the same checks as the others.
        EXPECT_TRUE(CopyTree(At("work"), At("bin")));
        break;
      case How::kTogether:
      case How::kTaking:
        EXPECT_EQ(CopyTreesTogether(copies, how == How::kTaking),
                  std::vector<bool>(copies.size(), true));
        break;
    }
    for (const Entry& e : entries) {
      const std::string installed = At("bin\\") + e.name;
      EXPECT_EQ(ReadFileBytes(installed), e.source) << e.name;
      if (e.kept) {
        EXPECT_EQ(FileState(installed), before[e.name]) << e.name;
        // This holds in the taking way too: where the destination is already right, its source
        // file is not used up.
        EXPECT_TRUE(FileExists(At("work\\") + e.name)) << e.name << ": not taken";
      } else {
        EXPECT_GT(WriteYear(installed), 2001) << e.name;
        EXPECT_FALSE(GetFileAttributesA(installed.c_str()) & FILE_ATTRIBUTE_READONLY) << e.name;
      }
    }
    for (const std::string& name : ListFolder(At("bin"))) EXPECT_NE(name.substr(0, 4), "~qel") << name;
  }
}

TEST_F(FolderTreeTest, ForceRemoveFileAndRemoveFolderTreeResults) {
  WriteFileBytes(At("ro.txt"), "ro");
  SetReadOnly(At("ro.txt"));
  EXPECT_TRUE(ForceRemoveFile(At("ro.txt")));
  EXPECT_FALSE(FileExists(At("ro.txt")));
  // The second call finds nothing and says so: true means that a file was removed, not merely that
  // none is there.
  EXPECT_FALSE(ForceRemoveFile(At("ro.txt")));

  WriteFileBytes(At("file.txt"), "f");
  SetReadOnly(At("file.txt"));
  // The result tells what stood at the path: -1 for nothing or an empty path, 1 for a file, which
  // is removed even when read-only, and 0 for a folder.
  EXPECT_EQ(RemoveFolderTree(At("missing")), -1);
  EXPECT_EQ(RemoveFolderTree(""), -1);
  EXPECT_EQ(RemoveFolderTree(At("file.txt")), 1);
  EXPECT_FALSE(FileExists(At("file.txt")));

  MakeTree(At("tree"));
  // The process stands one level below the folder to be removed, so stepping up just once would
  // still leave it inside the tree. It has to end in the parent of the tree.
  ASSERT_EQ(_chdir(At("tree\\sub").c_str()), 0);
  BoxWatcher watcher;
  EXPECT_EQ(RemoveFolderTree(At("tree")), 0);
  watcher.Stop();
  EXPECT_FALSE(FolderExists(At("tree")));
  EXPECT_TRUE(EqualsNoCase(CurrentDir(), kRoot)) << CurrentDir();
  EXPECT_TRUE(watcher.Boxes().empty());
}

// The work root is handed over in its short form (the home folder's); files with
// any mix of attributes go, read-only, hidden and system ones included.
TEST_F(FolderTreeTest, RemoveFolderTreeTakesTheShortFormAndFilesOfEveryAttribute) {
  const std::string top = At("work root with spaces");
  MakeTree(top);
  const DWORD mixes[] = {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
                         FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_NORMAL};
  for (DWORD mix : mixes) {
    // The mix goes into the name in hex, so each file has its own: 1 | 2 gives mix3.dat, and 1 | 4
    // | 20 gives mix25.dat.
    const std::string file = top + Format("\\sub\\mix%lx.dat", static_cast<unsigned long>(mix));
    WriteFileBytes(file, "mixed");
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), mix)) << file;
  }
  char shortForm[MAX_PATH] = {};
  const DWORD length = GetShortPathNameA(top.c_str(), shortForm, MAX_PATH);
  ASSERT_GT(length, 0u);
  // When the buffer is too small, the call returns the size it needs instead of failing with 0, so
  // only a length below MAX_PATH means that the path was written.
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  // On a volume that keeps no short names the call gives the long path back, and the test would
  // then prove nothing about short ones.
  ASSERT_NE(std::string(shortForm), top) << "the folder has a short form of its own";
  BoxWatcher watcher;
  EXPECT_EQ(RemoveFolderTree(shortForm), 0);
  watcher.Stop();
  EXPECT_FALSE(FolderExists(top));
  EXPECT_TRUE(watcher.Boxes().empty());
  // The test never changes the current folder itself, so it is the removal that leaves the process
  // in the parent, and under its long name although the path was given in short form.
  EXPECT_TRUE(EqualsNoCase(CurrentDir(), kRoot)) << CurrentDir();
}

// The 0 says only that the path was a folder, not that it is gone: the same value comes back here
// with the held file still in it. Unlike DeleteTree, this removal shows no box, so a caller who
// needs to know has to look at the folder.
TEST_F(FolderTreeTest, RemoveFolderTreeOfAHeldFolderIsSilentAndReturnsZero) {
  MakeFolders(At("held"));
  WriteFileBytes(At("held\\locked.txt"), "held");
  // Released when the test body ends, which is before TearDown removes the root.
  ScopedHandle locked = HoldFile(At("held\\locked.txt"));
  BoxWatcher watcher;
  EXPECT_EQ(RemoveFolderTree(At("held")), 0);
  watcher.Stop();
  EXPECT_TRUE(watcher.Boxes().empty());
  EXPECT_TRUE(FileExists(At("held\\locked.txt")));
}

}  // namespace
