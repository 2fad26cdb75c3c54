/*
 * Checks the result file of a run from two sides: how its bytes reach the disk, and what its text
 * says. The file tests work in a folder of their own and compare its whole listing after each
 * call, so a leftover temporary file or a lost neighbour shows up. The text tests build the
 * running and the end result and pick single lines out of them by key. The text depends on state
 * shared by the whole process, namely the options, the noted stop and the boxes shown, so that
 * state has to be reset and set up before the text is made.
 */
#include "app/run_result.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_end.h"
#include "app/run_state.h"
#include "framework/message_box.h"
#include "framework/run_options.h"
#include "tests/support/test_env.h"

namespace {

// The blanks in the folder name make every path in these tests one that breaks if it is split at
// blanks.
const char kFolder[] = "C:\\run result test";

class WriteInOneStep : public ::testing::Test {
 protected:
  // A folder left by an aborted run would add names to the listings, so it is removed before a
  // fresh one is made.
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
    // Null and "" differ here: null means the file is absent, "" means it exists with no bytes.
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
    // The file of the case before is removed, so that "a new file" really is new and each older
    // content is the one the case names.
    DeleteFileA(path.c_str());
    if (c.before) {
      ASSERT_TRUE(WriteFileBytes(path, c.before));
    }
    std::string why;
    EXPECT_TRUE(WriteFileInOneStep(path, c.bytes, &why)) << why;
    EXPECT_EQ(ReadFileBytes(path), c.bytes);
    // The listing must hold this one name exactly, which also rules out a temporary file under any
    // other name.
    EXPECT_EQ(ListFolder(kFolder), std::vector<std::string>{"result file.ini"});
  }
}

TEST_F(WriteInOneStep, FailsWithoutLeavingAnythingWhereItCannotWrite) {
  const struct {
    const char* label;
    std::string path;
    // Only the beginning is compared, so further detail may follow it in the reason.
    const char* why;  // the beginning of the reason
  } cases[] = {
      {"a folder that does not exist", std::string(kFolder) + "\\no such folder\\r.ini",
       "the folder does not exist"},
      {"a file in the folder's place", std::string(kFolder) + "\\plain.txt\\r.ini", "the folder does not exist"},
      {"a folder in the file's place", std::string(kFolder) + "\\taken", "it could not replace the file there"},
      {"no folder at all", "r.ini", "the folder does not exist"},
  };
  // plain.txt serves twice: as a file where a path needs a folder, and as a neighbour whose bytes
  // must survive every failed write.
  ASSERT_TRUE(WriteFileBytes(std::string(kFolder) + "\\plain.txt", "a file"));
  ASSERT_TRUE(MakeFolders(std::string(kFolder) + "\\taken"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why;
    EXPECT_FALSE(WriteFileInOneStep(c.path, "bytes", &why));
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the reason begins with the expected words.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    EXPECT_EQ(ListFolder(kFolder), (std::vector<std::string>{"plain.txt", "taken"}));
    EXPECT_EQ(ReadFileBytes(std::string(kFolder) + "\\plain.txt"), "a file");
  }
}

// The try before the run: what it refuses, WriteFileInOneStep would fail on
// (on Windows); what it passes, that writes. Either way it leaves the folder
// and any file there as they were.
TEST_F(WriteInOneStep, TheTryBeforeTheRunLeavesNothingAndAFileAsItWas) {
  const std::string folder = kFolder;
  ASSERT_TRUE(WriteFileBytes(folder + "\\earlier.ini", "an earlier result"));
  ASSERT_TRUE(WriteFileBytes(folder + "\\read-only.ini", "kept"));
  ASSERT_TRUE(SetFileAttributesA((folder + "\\read-only.ini").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(MakeFolders(folder + "\\taken"));
  // The listing is taken after all the files are set up, and each try is measured against it. A
  // probe file left behind, or a new.ini created by the try, would change it.
  const std::vector<std::string> before = ListFolder(kFolder);
  const struct {
    const char* label;
    std::string path;
    const char* why;  // null: it can be written
  } cases[] = {
      {"a new file", folder + "\\new.ini", nullptr},
      {"over an earlier file", folder + "\\earlier.ini", nullptr},
      {"a folder that does not exist", folder + "\\no such folder\\r.ini", "the folder does not exist"},
      {"a folder in the file's place", folder + "\\taken", "it is a folder"},
      {"a read-only file", folder + "\\read-only.ini", "the file there is read-only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why;
    EXPECT_EQ(CanWriteInOneStep(c.path, &why), c.why == nullptr) << why;
    if (c.why != nullptr) {
      // Here the whole reason is compared, not just its beginning.
      EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(ListFolder(kFolder), before);
    EXPECT_EQ(ReadFileBytes(folder + "\\earlier.ini"), "an earlier result");
    EXPECT_EQ(ReadFileBytes(folder + "\\read-only.ini"), "kept");
  }
  // Windows refuses to delete a read-only file, so the attribute is taken off before TearDown
  // removes the folder.
  SetFileAttributesA((folder + "\\read-only.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The result while the run goes, and at its end, name the same run.
TEST(RunResultText, TheRunningResultAndTheEndResultNameTheSameRun) {
  const std::string running = RunningResultText();
  const std::string ended = RunResultText(0);
  EXPECT_EQ(running.rfind("[Result]\r\nOutcome=running\r\nPackageDir=", 0), 0u) << running;
  // The key is searched with the line end before it and "=" after it, so it matches only as a
  // whole key at the start of a line. The value begins key.size() + 3 further on: two characters
  // for CR LF and one for "=". For "Ended" that is 8.
  auto line = [](const std::string& text, const std::string& key) {
    const size_t at = text.find("\r\n" + key + "=");
    if (at == std::string::npos) return std::string("<none>");
    const size_t start = at + key.size() + 3;
    return text.substr(start, text.find("\r\n", start) - start);
  };
  for (const char* key : {"PackageDir", "Started"}) {
    SCOPED_TRACE(key);
    EXPECT_NE(line(running, key), "<none>");
    EXPECT_EQ(line(running, key), line(ended, key));
  }
  EXPECT_EQ(line(running, "Ended"), "<none>");
  EXPECT_EQ(line(running, "ExitCode"), "<none>");
  // Comparing as text is enough because the times have a fixed width and run from year to second,
  // so their alphabetical order is their order in time.
  EXPECT_LE(line(ended, "Started"), line(ended, "Ended"));
  EXPECT_EQ(line(ended, "Ended").size(), std::string("2027-01-02T03:15:49Z").size()) << line(ended, "Ended");
}

// The value of `key` in a result text; "<none>" when it has no such line.
std::string ResultLine(const std::string& text, const std::string& key) {
  // The search needs a line end in front, so a key on the very first line would not be found. That
  // line holds "[Result]" and no key.
  const size_t at = text.find("\r\n" + key + "=");
  if (at == std::string::npos) return "<none>";
  const size_t start = at + key.size() + 3;
  // If no line end follows the value, the count becomes very large and substr returns the rest of
  // the text.
  return text.substr(start, text.find("\r\n", start) - start);
}

// The end result gives the exit code the run ends with, and names a stop by
// its word and its reason: the reason given with the stop, or else the text of
// the run's last box.
TEST(RunResultText, AStopIsNamedByItsWordAndItsReason) {
  const struct {
    const char* label;
    bool quiet;
    int runCode;
    const StopCode* stop;
    const char* reason;  // given with the stop
    // Shown in this order before the stop. In the case with two boxes the stop has no reason of
    // its own, so the second box's text is expected and the first must not appear.
    std::vector<std::string> boxes;
    const char* outcome;
    const char* exitCode;
    const char* stopCode;
    const char* stopReason;
  } cases[] = {
      {"completed", false, kExitCompleted, nullptr, "", {}, "completed", "0", "<none>", "<none>"},
      {"completed with failures, quiet", true, kExitCompletedWithFailures, nullptr, "", {},
       "completed with failures", "1603", "<none>", "<none>"},
      {"a file in use, quiet", true, kExitStopped, &kStopInUse, "",
       {"The KVR upgrade package is missing necessary installation file", "The file x is in use"},
       "stopped", "1618", "in-use", "The file x is in use"},
      {"a wrong command line", false, kExitStopped, &kStopBadSwitch, "\"/x\": unknown switch", {},
       "stopped", "1", "bad-switch", "\"/x\": unknown switch"},
      {"a wrong command line, quiet", true, kExitStopped, &kStopBadSwitch, "\"/x\": unknown switch",
       {}, "stopped", "1639", "bad-switch", "\"/x\": unknown switch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ResetRunState();
    RunOptions options;
    options.quiet = c.quiet;
    // The options must be set before the boxes and the text: quiet decides where a box goes, and
    // also whether a wrong command line is written as 1639 or as 1.
    SetRunOptions(options);
    for (const std::string& box : c.boxes) ShowMessageBox(box);  // quiet: to standard error
    // The two cases with a reason show no box, so their StopReason can come only from the text
    // passed here.
    if (c.stop != nullptr) StopRun(*c.stop, c.reason);
    const std::string text = RunResultText(c.runCode);
    EXPECT_EQ(ResultLine(text, "Outcome"), c.outcome);
    EXPECT_EQ(ResultLine(text, "ExitCode"), c.exitCode);
    EXPECT_EQ(ResultLine(text, "StopCode"), c.stopCode);
    EXPECT_EQ(ResultLine(text, "StopReason"), c.stopReason);
  }
  // Clears the last case's stop, so that a later test in the same process does not find it.
  ResetRunState();
}

}  // namespace
