// File status: PathExists, PathIsWritable and GetPathKind over what can stand
// at a path, and whether another program holds a file.
#include "framework/file_status.h"

#include <gtest/gtest.h>

#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace {

// Builds a small tree under one fixed root, asks the status functions about paths in it and
// compares the answers with a table. The three tests share that root without a fixture, so they
// clear it at the start as well: a failed ASSERT returns before the clean-up at the end. Host
// links are removed before RemovePath runs, so that the removal cannot reach through a link into
// its target.
const char kRoot[] = "C:\\File Status Test";

TEST(FileStatusTest, ExistsForAnythingThatStandsThereWritableUnlessReadOnlyNeverForAnEmptyPath) {
  const std::string root = kRoot;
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
  // Among the paths that exist, only the file with the read-only attribute is not writable;
  // folders count as writable, with or without a trailing backslash. A path whose parent is
  // missing gets the same answers as one whose last name is missing.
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
  // Windows refuses to delete a file that has the read-only attribute, so it is cleared before the
  // tree goes.
  SetFileAttributesA((root + "\\file.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  RemovePath(root);
}

TEST(FileStatusTest, PathKinds) {
  const std::string root = kRoot;
  RemoveHostLinksBelow(root);
  RemovePath(root);
  MakeFolders(root);
  WriteFileBytes(root + "\\file.txt", "x");
  const struct {
    std::string path;
    PathKind kind;
  } cases[] = {
      {"", PathKind::kMissing},
      {root + "\\missing", PathKind::kMissing},
      {root + "\\missing\\deeper", PathKind::kMissing},
      {root + "\\file.txt", PathKind::kFile},
      {root, PathKind::kFolder},
      {"C:\\", PathKind::kFolder},
  };
  for (const auto& c : cases) EXPECT_EQ(GetPathKind(c.path), c.kind) << c.path;
  RemovePath(root);
}

// A file is in use when another handle on it, whatever it shares, keeps it from
// being opened for writing without sharing; a read-only file that nobody holds
// is not, nor is anything that is no file.
TEST(FileStatusTest, InUseOnlyWhileAnotherHandleHoldsTheFile) {
  const std::string root = kRoot;
  RemoveHostLinksBelow(root);
  RemovePath(root);
  MakeFolders(root + "\\folder");
  WriteFileBytes(root + "\\folder\\inside.txt", "x");
  ASSERT_TRUE(MakeHostLink(root + "\\folder", root + "\\link"));
  struct Case {
    const char* name;
    DWORD attributes;  // given to the file before it is held
    DWORD access;      // the holder's; 0: nobody holds it
    DWORD sharing;
    bool inUse;
  };
  constexpr DWORD kAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // The holder's own sharing does not matter: shared.txt is held with everything shared and still
  // counts as in use, because an open that shares nothing clashes with the access the holder
  // already has. The read-only rows show that the attribute by itself must not be taken for a
  // holder.
  const Case cases[] = {
      {"free.txt", FILE_ATTRIBUTE_NORMAL, 0, 0, false},
      {"held.txt", FILE_ATTRIBUTE_NORMAL, GENERIC_READ, 0, true},
      {"shared.txt", FILE_ATTRIBUTE_NORMAL, GENERIC_READ | GENERIC_WRITE, kAll, true},
      {"reader.txt", FILE_ATTRIBUTE_NORMAL, GENERIC_READ, FILE_SHARE_READ, true},
      {"readonly.txt", FILE_ATTRIBUTE_READONLY, 0, 0, false},
      {"readonly held.txt", FILE_ATTRIBUTE_READONLY, GENERIC_READ, FILE_SHARE_READ, true},
      {"hidden system.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root + "\\" + c.name;
    ASSERT_TRUE(WriteFileBytes(path, "x"));
    SetFileAttributesA(path.c_str(), c.attributes);
    // Read back rather than taken from the table, because the system may report other bits than
    // those it was given.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    ScopedHandle holder;
    if (c.access != 0) {
      holder.reset(CreateFileA(path.c_str(), c.access, c.sharing, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(holder.valid());
    }
    EXPECT_EQ(FileInUse(path), c.inUse);
    // Closing the handle must be enough to free the file. In the rows without a holder this closes
    // nothing, and the question is simply asked twice.
    holder.reset();
    EXPECT_FALSE(FileInUse(path));
    // Asked, never changed.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), attributes);
    EXPECT_EQ(ReadFileBytes(path), "x");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  for (const std::string& path : {std::string(), root + "\\missing.txt", root + "\\folder", root + "\\link"}) {
    EXPECT_FALSE(FileInUse(path)) << "'" << path << "'";
  }
  RemoveHostLinksBelow(root);
  RemovePath(root);
}

}  // namespace
