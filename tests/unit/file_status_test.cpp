// File status: PathExists and PathIsWritable over what can stand at a path.
#include "framework/file_status.h"

#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace {

// Lays out files, a folder and host links under one root, then asks PathExists and PathIsWritable
// about each path in a table. Read-only is set on one file only, so the two answers differ for
// that row alone.
const char kRoot[] = "C:\\File Status Test";

TEST(FileStatusTest, ExistsForAnythingThatStandsThereWritableUnlessReadOnlyNeverForAnEmptyPath) {
  const std::string root = kRoot;
  // Links go before RemovePath, here and at the end, because Wine follows a folder link on removal
  // and the link would stay.
  RemoveHostLinksBelow(root);
  RemovePath(root);
  MakeFolders(root + "\\folder");
  WriteFileBytes(root + "\\file.txt", "x");
  WriteFileBytes(root + "\\writable.txt", "x");
  SetFileAttributesA((root + "\\file.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(MakeHostLink(root + "\\gone", root + "\\dangling"));
  ASSERT_TRUE(MakeHostLink(root + "\\folder", root + "\\link"));
  struct Case {
    std::string path;
    bool exists;
    bool writable;
  };
  const Case cases[] = {
      {"", false, false},
      {root + "\\file.txt", true, false},  // read-only
      {root + "\\writable.txt", true, true},
      {root + "\\folder", true, true},
      {root + "\\folder\\", true, true},
      {root + "\\link", true, true},
      {root + "\\missing.txt", false, false},
      {root + "\\missing\\file.txt", false, false},
      {"C:\\", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathExists(c.path), c.exists) << "'" << c.path << "'";
    EXPECT_EQ(PathIsWritable(c.path), c.writable) << "'" << c.path << "'";
  }
  RemoveHostLinksBelow(root);
  // The read-only attribute would block the file's deletion, so it is cleared first.
  SetFileAttributesA((root + "\\file.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  RemovePath(root);
}

}  // namespace
