// Replacing files with CopyTree never loses the old one: the new file is made
// beside the destination and moved over it in one step, so a full disk, a held
// destination or an unreadable source leave the old bytes and no temporary
// file. The full disk is a small tmpfs mounted on the host over a folder (as
// root only: the test of it says so in its name).
#include "archive/folder_tree.h"

#include <gtest/gtest.h>

#include "framework/file_status.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "tests/support/file_checks.h"
#include "tests/support/held_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

namespace {

const char kRoot[] = "C:\\Folder Tree Replace";

std::string At(const std::string& sub) { return std::string(kRoot) + "\\" + sub; }

// `size` bytes that differ from one file to the next by `seed`.
std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
  return bytes;
}

class FolderTreeReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemovePath(kRoot);
    MakeFolders(kRoot);
  }
  void TearDown() override { RemovePath(kRoot); }
};

TEST_F(FolderTreeReplaceTest, FileSourceReplacesWhateverStandsAtTheDestination) {
  const std::string source = At("new.mdb");
  const std::string fresh = Bytes(100000, 1);
  ASSERT_TRUE(WriteFileBytes(source, fresh));
  struct Case {
    const char* what;
    void (*lay)(const std::string& destination);
  };
  const Case cases[] = {
      {"nothing", [](const std::string&) {}},
      {"a longer file",
       [](const std::string& d) { WriteFileBytes(d, Bytes(300000, 2)); }},
      {"a read-only hidden file",
       [](const std::string& d) {
         WriteFileBytes(d, Bytes(10, 3));
         SetFileAttributesA(d.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
       }},
      {"a folder tree with a read-only file",
       [](const std::string& d) {
         MakeFolders(d + "\\sub");
         WriteFileBytes(d + "\\sub\\old.txt", "old");
         SetFileAttributesA((d + "\\sub\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = At("dest");
    RemovePath(folder);
    MakeFolders(folder);
    const std::string destination = folder + "\\QEL.MDB";
    c.lay(destination);
    EXPECT_TRUE(CopyTree(source, destination));
    EXPECT_TRUE(HasBytes(destination, fresh));
    EXPECT_EQ(GetFileAttributesA(destination.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"QEL.MDB"}) << "no temporary file";
  }
}

TEST_F(FolderTreeReplaceTest, HeldDestinationIsReportedAndKeepsItsBytes) {
  const std::string old = Bytes(5000, 4);
  ASSERT_TRUE(WriteFileBytes(At("held.mdb"), old));
  ASSERT_TRUE(WriteFileBytes(At("new.mdb"), Bytes(7000, 5)));
  {
    ScopedHandle holder = HoldFile(At("held.mdb"));
    ASSERT_TRUE(holder.valid());
    EXPECT_FALSE(CopyTree(At("new.mdb"), At("held.mdb")));
  }
  EXPECT_TRUE(HasBytes(At("held.mdb"), old));
  EXPECT_EQ(ListFolder(kRoot), (std::vector<std::string>{"held.mdb", "new.mdb"}));
}

TEST_F(FolderTreeReplaceTest, FolderSourceOntoAFileKeepsTheFileUntilTheNewTreeIsComplete) {
  MakeFolders(At("src\\sub"));
  WriteFileBytes(At("src\\a.txt"), "a");
  WriteFileBytes(At("src\\sub\\b.txt"), "b");
  WriteFileBytes(At("dest"), "old file");
  {
    // A source file that cannot be read: the old file stays, nothing is left
    // beside it.
    ScopedHandle locked = HoldFile(At("src\\sub\\b.txt"));
    ASSERT_TRUE(locked.valid());
    EXPECT_FALSE(CopyTree(At("src"), At("dest")));
    EXPECT_TRUE(HasBytes(At("dest"), "old file"));
    EXPECT_EQ(ListFolder(kRoot), (std::vector<std::string>{"dest", "src"}));
  }
  EXPECT_TRUE(CopyTree(At("src"), At("dest")));
  EXPECT_EQ(ListFolder(At("dest")), (std::vector<std::string>{"a.txt", "sub"}));
  EXPECT_TRUE(HasBytes(At("dest\\sub\\b.txt"), "b"));
  EXPECT_EQ(ListFolder(kRoot), (std::vector<std::string>{"dest", "src"}));
}

TEST_F(FolderTreeReplaceTest, NeedsRootFullDiskKeepsEveryOldFileWholeAndLeavesNoTemporaryFile) {
  const std::string small = At("small disk");
  ScopedSmallDisk disk(small, 64);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a 64 KiB tmpfs over " << small
                 << " on this machine (mounting needs root): " << disk.error();
  }
  const std::string old = Bytes(16 * 1024, 6);
  ASSERT_TRUE(WriteFileBytes(small + "\\QEL.MDB", old));
  ASSERT_EQ(GetPathKind(small + "\\QEL.MDB"), PathKind::kFile) << "a file on the small disk is no link";
  ASSERT_TRUE(WriteFileBytes(At("QEL.MDB"), Bytes(256 * 1024, 7)));

  // One file that does not fit.
  EXPECT_FALSE(CopyTree(At("QEL.MDB"), small + "\\QEL.MDB"));
  EXPECT_TRUE(HasBytes(small + "\\QEL.MDB", old));
  EXPECT_EQ(ListFolder(small), std::vector<std::string>{"QEL.MDB"});

  // A folder in which one file fits and the other does not: the first is
  // replaced, the second keeps its old bytes.
  ASSERT_TRUE(MakeFolders(small + "\\bin"));
  ASSERT_TRUE(WriteFileBytes(small + "\\bin\\a.dll", Bytes(2000, 8)));
  ASSERT_TRUE(WriteFileBytes(small + "\\bin\\b.dll", Bytes(3000, 9)));
  MakeFolders(At("bin"));
  WriteFileBytes(At("bin\\a.dll"), Bytes(4000, 10));
  WriteFileBytes(At("bin\\b.dll"), Bytes(200 * 1024, 11));
  EXPECT_FALSE(CopyTree(At("bin"), small + "\\bin"));
  EXPECT_TRUE(HasBytes(small + "\\bin\\a.dll", Bytes(4000, 10)));
  EXPECT_TRUE(HasBytes(small + "\\bin\\b.dll", Bytes(3000, 9)));
  EXPECT_EQ(ListFolder(small + "\\bin"), (std::vector<std::string>{"a.dll", "b.dll"}));

  // A folder that does not fit where a file stands: the file stays.
  EXPECT_FALSE(CopyTree(At("bin"), small + "\\QEL.MDB"));
  EXPECT_TRUE(HasBytes(small + "\\QEL.MDB", old));
  EXPECT_EQ(ListFolder(small), (std::vector<std::string>{"QEL.MDB", "bin"}));
}

}  // namespace
