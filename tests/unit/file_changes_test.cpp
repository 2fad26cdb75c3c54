// The changes a copy or an extraction would make, told beforehand: for every
// kind of source and destination, exactly the files that the copy itself then
// adds, replaces or removes; for an archive, exactly the members the unzip
// library writes; and, once the files that already hold their new bytes are
// left out, exactly the files whose bytes, time or attributes the copy or the
// unzip library then changes.
#include "archive/file_changes.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/folder_tree.h"
#include "archive/unzip.h"
#include "env/package_paths.h"
#include "framework/file_status.h"
#include "tests/support/archive_support.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/snapshots.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"
#include "tests/support/zip_verdicts.h"

namespace {

const char kRoot[] = "C:\\File Changes Test";

std::string At(const std::string& sub) { return std::string(kRoot) + "\\" + sub; }

// Lays out `entries` below root\<top>: "path=bytes" for a file, "path\" for a
// folder, "!path" for a read-only file holding "old"; "=bytes" and "!" stand
// for root\<top> itself as such a file.
void LayOut(const std::string& top, const std::vector<std::string>& entries) {
  for (const std::string& entry : entries) {
    if (entry.empty()) continue;
    if (entry[0] == '!') {
      const std::string path = entry.size() == 1 ? At(top) : At(top + "\\" + entry.substr(1));
      MakeFolders(path.substr(0, path.rfind('\\')));
      WriteFileBytes(path, "old");
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
      continue;
    }
    const size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      MakeFolders(At(top + "\\" + entry));
      continue;
    }
    const std::string path = equals == 0 ? At(top) : At(top + "\\" + entry.substr(0, equals));
    MakeFolders(path.substr(0, path.rfind('\\')));
    WriteFileBytes(path, entry.substr(equals + 1));
  }
}

// The listing as "+path" (new), "~path" (replaced) and "-path" (removed),
// relative to the root.
std::set<std::string> Marks(const std::vector<FileChange>& changes) {
  std::set<std::string> marks;
  const size_t cut = std::string(kRoot).size() + 1;
  for (const FileChange& c : changes) {
    const char mark = c.Removed() ? '-' : c.now == PathKind::kFile ? '~' : '+';
    marks.insert(mark + c.path.substr(cut));
  }
  return marks;
}

// The files that differ between two snapshots of the root, marked the same way.
std::set<std::string> Differences(const Snapshot& before, const Snapshot& after) {
  std::set<std::string> marks;
  auto isFile = [](const std::string& path) { return path.back() != '\\'; };
  for (const auto& entry : before) {
    if (!isFile(entry.first)) continue;
    const auto now = after.find(entry.first);
    if (now == after.end()) {
      marks.insert("-" + entry.first);
    } else if (now->second != entry.second) {
      marks.insert("~" + entry.first);
    }
  }
  for (const auto& entry : after) {
    if (isFile(entry.first) && before.count(entry.first) == 0) marks.insert("+" + entry.first);
  }
  return marks;
}

class FileChangesTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    RemoveHostLinksBelow(kRoot);
    RemovePath(kRoot);
  }
};

TEST_F(FileChangesTest, CopyChangesAreTheFilesTheCopyThenChanges) {
  struct Case {
    const char* label;
    std::vector<std::string> source;       // below root\src
    std::vector<std::string> destination;  // below root\dst
    CopyRule rule;
    std::set<std::string> expected;
  };
  const CopyRule kTree = CopyRule::kTree;
  const CopyRule kFileOnly = CopyRule::kFileOnly;
  const Case cases[] = {
      {"a file onto nothing", {"=new"}, {}, kTree, {"+dst"}},
      {"a file onto a read-only file", {"=new"}, {"!"}, kTree, {"~dst"}},
      {"a file onto a folder", {"=new"}, {"x=old", "sub\\y=old", "empty\\"}, kTree,
       {"-dst\\x", "-dst\\sub\\y", "+dst"}},
      {"a folder onto nothing", {"a=new", "sub\\b=new", "empty\\"}, {}, kTree,
       {"+dst\\a", "+dst\\sub\\b"}},
      {"a folder onto a folder",
       {"a=new", "sub\\b=new", "fresh\\c=new"},
       {"!a", "extra=old", "sub\\b=old", "sub\\gone=old", "old\\z=old"}, kTree,
       {"~dst\\a", "~dst\\sub\\b", "+dst\\fresh\\c", "-dst\\extra", "-dst\\sub\\gone",
        "-dst\\old\\z"}},
      {"a folder onto a file", {"a=new", "sub\\b=new"}, {"=old"}, kTree,
       {"-dst", "+dst\\a", "+dst\\sub\\b"}},
      {"a sub-folder onto a file and a file onto a sub-folder",
       {"sub\\b=new", "file=new"}, {"sub=old", "file\\inner=old"}, kTree,
       {"-dst\\sub", "+dst\\sub\\b", "-dst\\file\\inner", "+dst\\file"}},
      {"a file onto a file, file only", {"=new"}, {"=old"}, kFileOnly, {"~dst"}},
      {"a file onto nothing, file only", {"=new"}, {}, kFileOnly, {"+dst"}},
      {"a folder, file only", {"a=new"}, {"a=old"}, kFileOnly, {}},
      {"a file onto a folder, file only", {"=new"}, {"x=old"}, kFileOnly, {}},
      {"nothing to copy", {}, {"a=old"}, kTree, {}},
      // A file that already holds its new bytes is no change, read-only or not.
      {"a file onto the same bytes", {"=same"}, {"=same"}, kTree, {}},
      {"a file onto the same bytes, read-only, file only", {"=old"}, {"!"}, kFileOnly, {}},
      {"a file onto bytes of the same size", {"=new"}, {"=old"}, kTree, {"~dst"}},
      {"a folder onto a folder, some files the same",
       {"a=old", "b=new", "sub\\c=same", "sub\\d="},
       {"!a", "b=old", "sub\\c=same", "sub\\d=", "extra=same"}, kTree,
       {"~dst\\b", "-dst\\extra"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Clean();
    MakeFolders(kRoot);
    LayOut("src", c.source);
    LayOut("dst", c.destination);
    std::vector<FileChange> changes;
    AppendCopyChanges({At("src"), At("dst")}, c.rule, changes);
    DropUnchangedFiles(changes);
    EXPECT_EQ(Marks(changes), c.expected);
    for (const FileChange& change : changes) {
      if (!change.Removed()) {
        EXPECT_TRUE(change.archive.empty()) << change.path;
      }
    }

    // The copy itself changes exactly those files.
    const Snapshot before = SnapshotFiles(kRoot);
    const bool copies = c.rule == kTree || (GetPathKind(At("src")) == PathKind::kFile &&
                                            GetPathKind(At("dst")) != PathKind::kFolder);
    if (copies) CopyTree(At("src"), At("dst"));
    EXPECT_EQ(Differences(before, SnapshotFiles(kRoot)), c.expected);
  }
}

// A link is a leaf: what lies behind it is never listed, in the destination
// or in the source.
TEST_F(FileChangesTest, LinksAreNamesNeverFollowed) {
  MakeFolders(At("elsewhere"));
  WriteFileBytes(At("elsewhere\\behind.txt"), "behind a link");
  LayOut("src", {"a=new", "kept\\"});
  LayOut("dst", {"a=old"});
  std::string error;
  ASSERT_TRUE(MakeHostLink(At("elsewhere"), At("dst\\gone"), &error)) << error;
  ASSERT_TRUE(MakeHostLink(At("elsewhere"), At("src\\linked"), &error)) << error;
  std::vector<FileChange> changes;
  AppendCopyChanges({At("src"), At("dst")}, CopyRule::kTree, changes);
  EXPECT_EQ(Marks(changes), (std::set<std::string>{"~dst\\a", "-dst\\gone"}));
  for (const FileChange& change : changes) {
    if (change.Removed()) {
      EXPECT_EQ(change.now, PathKind::kLink);
    }
  }
}

TEST_F(FileChangesTest, UnzipChangesAreTheFileMembersWithTheirNames) {
  const std::string zip = FixtureDir() + "\\zip\\";
  const std::string destination = At("out");
  MakeFolders(destination + "\\sub\\a.txt");  // a folder where a member's file goes
  WriteFileBytes(destination + "\\top.txt", "old");
  std::vector<FileChange> changes;
  AppendUnzipChanges(zip + "pkg.zip", destination, changes);

  std::set<std::string> expected;
  for (const std::string& path : ListTree(zip + "pkg")) {
    if (path.back() != '\\' && path != "sub\\a.txt") expected.insert(path);
  }
  std::set<std::string> listed;
  for (const FileChange& c : changes) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(c.path.rfind(destination + "\\", 0), 0u);
    const std::string relative = c.path.substr(destination.size() + 1);
    listed.insert(relative);
    EXPECT_EQ(c.archive, zip + "pkg.zip");
    EXPECT_TRUE(c.source.empty());
    std::string stored = relative;
    for (char& ch : stored) ch = ch == '\\' ? '/' : ch;
    EXPECT_EQ(c.member, stored);
    EXPECT_EQ(c.now, relative == "top.txt" ? PathKind::kFile : PathKind::kMissing);
  }
  EXPECT_EQ(listed, expected);

  // The crafted archives: every member the library refuses for its name or as
  // a link is left out, every other one listed; an archive whose directory
  // cannot be read lists nothing.
  for (const ZipVerdict& v : ReadZipVerdicts(zip + "verdicts.txt", "windows")) {
    SCOPED_TRACE(v.archive);
    size_t written = 0;
    for (DunzipResult r : v.results) {
      if (r != DUNZIP_ERR_UNSAFE_NAME && r != DUNZIP_ERR_LINK && r != DUNZIP_ERR_FORMAT) ++written;
    }
    changes.clear();
    AppendUnzipChanges(zip + v.archive, At("crafted"), changes);
    EXPECT_EQ(changes.size(), written);
  }
  changes.clear();
  AppendUnzipChanges(zip + "not there.zip", destination, changes);
  EXPECT_TRUE(changes.empty());
}

// Extracting into a folder that holds some members' bytes already: once those
// are left out, the list is exactly what the unzip library then changes (the
// others keep their bytes, time and attributes). A file that holds what a
// damaged member decodes to is not left out: the member's CRC must check.
TEST_F(FileChangesTest, FilesThatHoldTheirMembersAreLeftOutAsTheUnzipLibraryLeavesThem) {
  ScopedInstallation installation("C:\\File Changes Unzip", "Home");
  ASSERT_TRUE(installation.Make({"Package"}));
  PackageDir = installation.At("Package");
  InstallArchiveSettings(true);
  std::unique_ptr<ScopedUnzipLibrary> library(new ScopedUnzipLibrary(BinDir() + "\\DUNZIP32.DLL"));
  const std::string zip = FixtureDir() + "\\zip\\";
  const std::string out = At("out");
  MakeFolders(out + "\\sub\\deep");
  for (const char* same : {"top.txt", "empty.txt", "sub\\readonly.txt"}) {
    ASSERT_TRUE(CopyFileA((zip + "pkg\\" + same).c_str(), (out + "\\" + same).c_str(), FALSE));
    SetFileAttributesA((out + "\\" + same).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  }
  std::string sameSize = ReadFileBytes(zip + "pkg\\sub\\a.txt");
  ASSERT_FALSE(sameSize.empty());
  sameSize.back() = static_cast<char>(sameSize.back() ^ 1);
  WriteFileBytes(out + "\\sub\\a.txt", sameSize);
  WriteFileBytes(out + "\\sub\\deep\\blob.bin", "another size");

  std::vector<FileChange> changes;
  AppendUnzipChanges(zip + "pkg.zip", out, changes);
  DropUnchangedFiles(changes);
  const std::set<std::string> expected = {"~out\\sub\\a.txt", "~out\\sub\\deep\\blob.bin",
                                          "+out\\Folder With Blanks\\read me.txt"};
  EXPECT_EQ(Marks(changes), expected);
  const Snapshot before = SnapshotFiles(kRoot);
  EXPECT_EQ(UnzipArchive(zip + "pkg.zip", out, 1), UnzipOutcome::kUnzipped);
  EXPECT_EQ(Differences(before, SnapshotFiles(kRoot)), expected);

  // crc.zip's victim.txt is stored, one byte of its data flipped.
  std::string decoded;
  for (int i = 0; i < 40; ++i) decoded += "the data of this member gets one byte flipped\n";
  decoded[100] = static_cast<char>(decoded[100] ^ 0x20);
  MakeFolders(At("crc"));
  WriteFileBytes(At("crc\\victim.txt"), decoded);
  changes.clear();
  AppendUnzipChanges(zip + "crc.zip", At("crc"), changes);
  DropUnchangedFiles(changes);
  EXPECT_EQ(Marks(changes), (std::set<std::string>{"~crc\\victim.txt", "+crc\\good2.txt"}));

  library.reset();
  InstallArchiveSettings(false);
}

}  // namespace
