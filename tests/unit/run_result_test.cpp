/*
 * Checks that WriteFileInOneStep either puts the complete bytes at a path or fails with a reason
 * and changes nothing. Each case works in a scratch folder made anew for the test, and lists that
 * folder afterwards, so a leftover temporary file would show as an extra name.
 */
#include "app/run_result.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_env.h"

namespace {

const char kFolder[] = "C:\\run result test";

class WriteInOneStep : public ::testing::Test {
 protected:
  void SetUp() override {
    RemovePath(kFolder);
    ASSERT_TRUE(MakeFolders(kFolder));
  }
  void TearDown() override { RemovePath(kFolder); }
};

TEST_F(WriteInOneStep, WritesOrReplacesAndLeavesNoTemporaryFile) {
  const std::string path = std::string(kFolder) + "\\result file.ini";
  const struct {
    const char* label;
    const char* before;  // null: no file there
    const char* bytes;
  } cases[] = {
      {"a new file", nullptr, "[Result]\r\nOutcome=completed\r\n"},
      {"over an older result", "[Result]\r\nOutcome=stopped\r\nExitCode=1\r\n", "[Result]\r\nExitCode=0\r\n"},
      {"over an empty file", "", "x"},
      {"empty content", "old", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the previous case's result, so that the case with a null "before" really starts
    // without a file.
    DeleteFileA(path.c_str());
    if (c.before) {
      ASSERT_TRUE(WriteFileBytes(path, c.before));
    }
    std::string why;
    EXPECT_TRUE(WriteFileInOneStep(path, c.bytes, &why)) << why;
    EXPECT_EQ(ReadFileBytes(path), c.bytes);
    // The exact listing is what proves that no temporary file stays beside the result.
    EXPECT_EQ(ListFolder(kFolder), std::vector<std::string>{"result file.ini"});
  }
}

// The obstacles, plain.txt and taken, are made once and shared by the cases, so each failure must
// leave them intact for the next. A bare "r.ini" counts as having no folder and is not written to
// the current one.
TEST_F(WriteInOneStep, FailsWithoutLeavingAnythingWhereItCannotWrite) {
  const struct {
    const char* label;
    std::string path;
    const char* why;  // the beginning of the reason
  } cases[] = {
      {"a folder that does not exist", std::string(kFolder) + "\\no such folder\\r.ini",
       "the folder does not exist"},
      {"a file in the folder's place", std::string(kFolder) + "\\plain.txt\\r.ini", "the folder does not exist"},
      {"a folder in the file's place", std::string(kFolder) + "\\taken", "it could not replace the file there"},
      {"no folder at all", "r.ini", "the folder does not exist"},
  };
  ASSERT_TRUE(WriteFileBytes(std::string(kFolder) + "\\plain.txt", "a file"));
  ASSERT_TRUE(MakeFolders(std::string(kFolder) + "\\taken"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why;
    EXPECT_FALSE(WriteFileInOneStep(c.path, "bytes", &why));
    // rfind with position 0 can match only at the start, so further detail may follow the expected
    // reason.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    EXPECT_EQ(ListFolder(kFolder), (std::vector<std::string>{"plain.txt", "taken"}));
    EXPECT_EQ(ReadFileBytes(std::string(kFolder) + "\\plain.txt"), "a file");
  }
}

}  // namespace
