// File status: PathExists over what can stand at a path.
#include "framework/file_status.h"

#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace {

const char kRoot[] = "C:\\File Status Test";

TEST(FileStatusTest, PathExistsForAnythingThatStandsThereAndNeverForAnEmptyPath) {
  const std::string root = kRoot;
  RemoveHostLinksBelow(root);
  RemovePath(root);
  MakeFolders(root + "\\folder");
  WriteFileBytes(root + "\\file.txt", "x");
  SetFileAttributesA((root + "\\file.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(MakeHostLink(root + "\\gone", root + "\\dangling"));
  ASSERT_TRUE(MakeHostLink(root + "\\folder", root + "\\link"));
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {"", false},
      {root + "\\file.txt", true},  // read-only
      {root + "\\folder", true},
      {root + "\\folder\\", true},
      {root + "\\link", true},
      {root + "\\missing.txt", false},
      {root + "\\missing\\file.txt", false},
      {"C:\\", true},
  };
  for (const Case& c : cases) EXPECT_EQ(PathExists(c.path), c.exists) << "'" << c.path << "'";
  RemoveHostLinksBelow(root);
  SetFileAttributesA((root + "\\file.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  RemovePath(root);
}

}  // namespace
