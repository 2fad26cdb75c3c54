// The folder walker: its entries without the dot entries, its states, an empty
// folder path that never stands for the drive's root, and the end of a walk.
#include "framework/folder_walker.h"

#include <gtest/gtest.h>

#include <direct.h>

#include <string>
#include <vector>

#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

const char kRoot[] = "C:\\Folder Walker Test";

std::string At(const std::string& sub) { return std::string(kRoot) + "\\" + sub; }

// The root made anew; the current folder is put back afterwards.
class FolderWalkerTest : public ::testing::Test {
 protected:
  ScopedInstallation installation_{kRoot, ""};
};

TEST_F(FolderWalkerTest, WalkerListsEntriesWithoutDotsAndMarksTheLast) {
  MakeFolders(At("w\\folder"));
  WriteFileBytes(At("w\\one.txt"), "1");
  WriteFileBytes(At("w\\two.dat"), "2");
  SetFileAttributesA(At("w\\two.dat").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  MakeFolders(At("empty"));
  MakeFolders(At("single"));
  WriteFileBytes(At("single\\only"), "");

  std::vector<WalkState> states;
  EXPECT_EQ(WalkFolder(At("w"), "", &states),
            (std::vector<std::string>{"folder", "one.txt", "two.dat"}));
  EXPECT_EQ(states, (std::vector<WalkState>{WalkState::kMore, WalkState::kMore, WalkState::kLast}));

  EXPECT_EQ(WalkFolder(At("w"), "*.txt"), std::vector<std::string>{"one.txt"});
  EXPECT_TRUE(WalkFolder(At("empty"), "*.*").empty());
  EXPECT_TRUE(WalkFolder(At("missing"), "*.*").empty());
  states.clear();
  EXPECT_EQ(WalkFolder(At("single"), "*.*", &states), std::vector<std::string>{"only"});
  EXPECT_EQ(states, std::vector<WalkState>{WalkState::kLast});
}

TEST_F(FolderWalkerTest, WalkerOnAnEmptyFolderPathNeverSearchesTheDriveRoot) {
  // "\*.*" would list the root of the current drive, which is never empty.
  ASSERT_EQ(_chdir("C:\\"), 0);
  ASSERT_FALSE(ListFolder("").empty()) << "the pattern \\* lists the drive's root";
  for (const char* mask : {"", "*.*", "*"}) {
    FolderWalker walker("", mask);
    EXPECT_EQ(walker.State(), WalkState::kEnded) << mask << ": " << walker.Name();
    walker.Next();
    EXPECT_EQ(walker.State(), WalkState::kEnded);
  }
}

TEST_F(FolderWalkerTest, WalkerNextAfterTheEndAndCloseEndTheWalk) {
  WriteFileBytes(At("x.txt"), "x");
  WriteFileBytes(At("y.txt"), "y");
  FolderWalker walker(kRoot, "*.txt");
  ASSERT_EQ(walker.State(), WalkState::kMore);
  walker.Close();
  EXPECT_EQ(walker.State(), WalkState::kEnded);
  walker.Next();
  EXPECT_EQ(walker.State(), WalkState::kEnded);
}

}  // namespace
