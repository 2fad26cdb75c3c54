// Replacing a file through a temporary file beside it, the one-step move under
// it and the whole-file reader.
#include "framework/file_replacement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/work_dirs.h"
#include "framework/file_io.h"
#include "framework/temp_names.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

// Lays small files in the dest folder of a scoped installation, makes a replacement, move or read,
// and compares the result, the bytes and often the whole folder listing afterwards. An exact
// listing makes a leftover temporary file fail a test even when the result code is right. The
// content callbacks receive an open handle, and one of them lists the folder from inside the call
// to see the state before the move.
const char kRoot[] = "C:\\File Replacement Test";

// Counts a short write as a failure, since WriteFile can succeed with fewer bytes put than asked
// for.
bool WriteText(HANDLE file, const std::string& text) {
  DWORD put = 0;
  return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
         put == text.size();
}

// TearDown runs before the member installation_ is destroyed, so CleanupWorkRoot does its work
// while the installation still exists.
class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(installation_.Make({"dest"})); }
  void TearDown() override { CleanupWorkRoot(); }
  std::string Dest(const std::string& name = std::string()) const {
    return installation_.At(name.empty() ? "dest" : "dest\\" + name);
  }
  ScopedInstallation installation_{kRoot};
};

// What a kill would leave while the new content is written: a name the next
// run's clean-up takes for this process's, in a folder the run has noted.
TEST_F(FileReplacementTest, TemporaryFileHasTheCleanUpsNameInANotedFolder) {
  ASSERT_FALSE(MakeWorkDir("qel").empty());
  ASSERT_TRUE(WriteFileBytes(Dest("a.txt"), "old"));
  std::vector<std::string> during;
  auto write = [&](HANDLE file) {
    // Listed from inside the callback because the temporary file cannot be seen later: once the
    // call returns, its content stands under the name a.txt.
    during = ListFolder(Dest());
    return WriteText(file, "new");
  };
  EXPECT_EQ(ReplaceFileContent(Dest("a.txt"), write, nullptr, ReadOnlyDestination::kAsTheRenameDecides),
            Replacement::kDone);
  ASSERT_EQ(during.size(), 2u);
  const std::string temp = during[0] == "a.txt" ? during[1] : during[0];
  EXPECT_TRUE(IsLeftTemporaryName(temp, GetCurrentProcessId())) << temp;
  EXPECT_EQ(ReadFileBytes(Dest("a.txt")), "new");
  EXPECT_EQ(ListFolder(Dest()), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(SplitLines(ReadFileBytes(WorkRoot + "\\" + kTemporaryFolderList)),
            std::vector<std::string>{Dest()});
}

TEST_F(FileReplacementTest, EveryFailureBeforeTheMoveLeavesTheOldFileAndNoTemporaryFile) {
  ASSERT_TRUE(WriteFileBytes(Dest("a.txt"), "old"));
  ASSERT_TRUE(MakeFolders(Dest("folder")));
  auto writeNew = [](HANDLE file) { return WriteText(file, "new"); };
  auto failPartWay = [](HANDLE file) { return WriteText(file, "ne") && false; };
  // The rows fail at different stages: missing\a.txt has no folder for a temporary file,
  // failPartWay puts two bytes and then reports failure, and the other two get their content
  // written but cannot put it in place.
  const struct {
    const char* label;
    std::string destination;
    std::function<bool(HANDLE)> write;
    std::function<bool()> makeWay;
    Replacement expected;
  } cases[] = {
      {"a write that fails part way", Dest("a.txt"), failPartWay, nullptr, Replacement::kNotWritten},
      {"the way cannot be made", Dest("a.txt"), writeNew, [] { return false; }, Replacement::kNotMoved},
      {"a folder in the file's place", Dest("folder"), writeNew, nullptr, Replacement::kNotMoved},
      {"no folder to write beside", Dest("missing\\a.txt"), writeNew, nullptr,
       Replacement::kNoTemporaryFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Neither mode may alter the outcome. The files are not laid out again between the eight
    // calls, so damage done by one shows in the later ones too.
    for (ReadOnlyDestination readOnly : {ReadOnlyDestination::kAsTheRenameDecides, ReadOnlyDestination::kMadeWritable}) {
      DWORD error = 0;
      EXPECT_EQ(ReplaceFileContent(c.destination, c.write, c.makeWay, readOnly, &error), c.expected);
      EXPECT_EQ(ListFolder(Dest()), (std::vector<std::string>{"a.txt", "folder"}));
      EXPECT_EQ(ReadFileBytes(Dest("a.txt")), "old");
      EXPECT_TRUE(FolderExists(Dest("folder")));
    }
  }
}

TEST_F(FileReplacementTest, ReadOnlyFilesAreMadeWritableAndReplacedFoldersNever) {
  const std::string target = Dest("read only.ini");
  auto makeReadOnly = [&] {
    // On the second call the file exists and may be read-only, which would make the write below
    // fail. On the first there is nothing to change, and the failure is ignored.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(WriteFileBytes(target, "old"));
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  };
  makeReadOnly();
  EXPECT_EQ(ReplaceFileContent(target, [](HANDLE file) { return WriteText(file, "new"); }, nullptr,
                               ReadOnlyDestination::kMadeWritable),
            Replacement::kDone);
  EXPECT_EQ(ReadFileBytes(target), "new");

  // The plain move of a closed file: over a read-only file, and never over a folder.
  makeReadOnly();
  ASSERT_TRUE(WriteFileBytes(Dest("plain.tmp"), "plain"));
  EXPECT_TRUE(MoveFileReplacing(Dest("plain.tmp"), target));
  EXPECT_EQ(ReadFileBytes(target), "plain");
  ASSERT_TRUE(MakeFolders(Dest("folder")));
  ASSERT_TRUE(WriteFileBytes(Dest("plain.tmp"), "plain"));
  EXPECT_FALSE(MoveFileReplacing(Dest("plain.tmp"), Dest("folder")));
  EXPECT_TRUE(FolderExists(Dest("folder")));
  EXPECT_EQ(ReadFileBytes(Dest("plain.tmp")), "plain");
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileReplacementTest, WholeFileIsReadExactlyOrNotAtAll) {
  std::string large(200 * 1024 + 7, '\0');
  // The term i * 31 alone repeats after 256 bytes, so a block read twice or out of order could go
  // unnoticed. Adding i / 977 shifts the pattern: byte 0 is 0, while byte 1024 is 31744 + 1, whose
  // low eight bits are 1.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + i / 977);
  ASSERT_TRUE(WriteFileBytes(Dest("large.bin"), large));
  ASSERT_TRUE(WriteFileBytes(Dest("empty.bin"), ""));
  const struct {
    const char* label;
    std::string path;
    bool read;
    std::string bytes;  // what the string holds afterwards
  } cases[] = {
      {"larger than the reader's buffer, NULs included", Dest("large.bin"), true, large},
      {"empty", Dest("empty.bin"), true, ""},
      {"missing", Dest("missing.bin"), false, "untouched"},
      {"a folder", Dest(), false, "untouched"},
      {"no name", "", false, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (WhileRead sharing : {WhileRead::kOthersMayWrite, WhileRead::kNoWriters}) {
      // The preset text tells two outcomes apart: an empty file must clear the string, while a
      // failed read must leave it alone.
      std::string bytes = "untouched";
      EXPECT_EQ(ReadWholeFile(c.path, &bytes, sharing), c.read);
      EXPECT_TRUE(bytes == c.bytes) << bytes.size() << " bytes";
    }
  }
}

TEST_F(FileReplacementTest, AFileThatAnotherProgramWritesIsReadOnlyWhereWritersAreAllowed) {
  ASSERT_TRUE(WriteFileBytes(Dest("written.reg"), "being written"));
  // The writer shares both reading and writing, so its handle does not keep readers out. The
  // refusal below comes from the reader's side, which will not share the file with a handle that
  // has write access.
  ScopedHandle writer(CreateFileA(Dest("written.reg").c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer);
  std::string bytes = "untouched";
  EXPECT_FALSE(ReadWholeFile(Dest("written.reg"), &bytes, WhileRead::kNoWriters));
  EXPECT_EQ(bytes, "untouched");
  EXPECT_TRUE(ReadWholeFile(Dest("written.reg"), &bytes, WhileRead::kOthersMayWrite));
  EXPECT_EQ(bytes, "being written");
  writer.reset();
  EXPECT_TRUE(ReadWholeFile(Dest("written.reg"), &bytes, WhileRead::kNoWriters));
}

}  // namespace
