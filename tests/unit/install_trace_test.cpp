/*
 * Checks the bytes WriteTrace puts in qel_inst.trc and in the copy named by SetTraceCopyPath. The
 * trace goes to the folder in PackageDir, and a true second argument starts it anew. PackageDir,
 * the copy's path and the count of lost entries are shared state, so a test sets the paths it
 * needs before it writes.
 */
#include "trace/install_trace.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/install_run.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

class InstallTraceTest : public ::testing::Test {
 protected:
  void SetUp() override { PackageDir = folder_; }
  std::string Bytes() { return ReadFileBytes(folder_ + "\\qel_inst.trc"); }
  // Must stay declared before installation_, which is built from it: members are initialized in
  // the order of declaration.
  const std::string folder_ = "C:\\trace test";
  ScopedInstallation installation_{folder_, ""};
};

const char kSep[] = "------------------------\r\n";

// Percent signs must come through unchanged, so the text may not be used as a format. An empty
// entry still gives a blank line and a separator.
TEST_F(InstallTraceTest, EntriesAreTextLineEndAndSeparatorWithCrLf) {
  ASSERT_TRUE(WriteTrace("Start", true));
  ASSERT_TRUE(WriteTrace("100% done %s %d"));
  ASSERT_TRUE(WriteTrace(""));
  ASSERT_TRUE(WriteTrace("two\nlines"));
  EXPECT_EQ(Bytes(), std::string("Start\r\n") + kSep + "100% done %s %d\r\n" + kSep + "\r\n" +
                         kSep + "two\r\nlines\r\n" + kSep);
}

TEST_F(InstallTraceTest, ResetStartsTheFileAnew) {
  WriteTrace("old run", true);
  WriteTrace("old entry");
  WriteTrace("new run", true);
  WriteTrace("a");
  WriteTrace("b");
  EXPECT_EQ(Bytes(), std::string("new run\r\n") + kSep + "a\r\n" + kSep + "b\r\n" + kSep);
}

// The trace does not create its folder, so writing fails with or without a reset.
TEST_F(InstallTraceTest, UnwritableFolderGivesFalse) {
  PackageDir = folder_ + "\\missing folder";
  EXPECT_FALSE(WriteTrace("lost", true));
  EXPECT_FALSE(WriteTrace("lost"));
  EXPECT_FALSE(FileExists(PackageDir + "\\qel_inst.trc"));
}

// The copy (/log) gets every entry as the trace does, at once: after each
// entry both files hold the same bytes.
TEST_F(InstallTraceTest, TheCopyHoldsEveryEntryAsSoonAsTheTraceDoes) {
  const std::string copy = folder_ + "\\deploy logs\\copy.trc";
  ASSERT_TRUE(MakeFolders(folder_ + "\\deploy logs"));
  ASSERT_TRUE(WriteFileBytes(copy, "an older run's copy\r\n"));
  ASSERT_TRUE(WriteFileBytes(folder_ + "\\qel_inst.trc", "an older run's trace\r\n"));
  SetTraceCopyPath(copy);
  for (const char* entry : {"Start", "100% %s", "", "two\nlines", "End Trace"}) {
    SCOPED_TRACE(entry);
    // Only "Start" resets; it has to clear the old contents of both files, or the comparison with
    // the expected entries below would fail.
    ASSERT_TRUE(WriteTrace(entry, std::string(entry) == "Start"));
    EXPECT_EQ(ReadFileBytes(copy), Bytes());
  }
  EXPECT_EQ(SplitTraceEntries(ReadFileBytes(copy)),
            (std::vector<std::string>{"Start", "100% %s", "", "two\r\nlines", "End Trace"}));
  EXPECT_EQ(TraceCopyEntriesLost(), 0u);
}

TEST_F(InstallTraceTest, ACopyThatCannotBeWrittenIsCountedAndTheTraceGoesOn) {
  // Its first entry written empties it, even one that is no start entry, so
  // that it never holds an earlier run's entries before this one's.
  const std::string copy = folder_ + "\\copy.trc";
  ASSERT_TRUE(WriteFileBytes(copy, "an older run's copy\r\n"));
  SetTraceCopyPath(copy);
  WriteTrace("first");
  WriteTrace("second");
  EXPECT_EQ(SplitTraceEntries(ReadFileBytes(copy)), (std::vector<std::string>{"first", "second"}));

  SetTraceCopyPath(folder_ + "\\missing folder\\copy.trc");
  // The result speaks for the trace alone: it is true although the copy is lost. Two entries
  // written to the missing folder give a count of 2.
  EXPECT_TRUE(WriteTrace("start", true));
  EXPECT_TRUE(WriteTrace("entry"));
  EXPECT_EQ(TraceCopyEntriesLost(), 2u);
  EXPECT_EQ(SplitTraceEntries(Bytes()), (std::vector<std::string>{"start", "entry"}));
}

// The second spelling uses the short folder name and capitals, so comparing the paths as text
// would miss that both are one file, and entries would be written twice.
TEST_F(InstallTraceTest, ACopyThatIsTheTraceItselfGetsNoEntryTwice) {
  char shortFolder[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA(folder_.c_str(), shortFolder, MAX_PATH), 0u);
  for (const std::string& copy : {folder_ + "\\qel_inst.trc", std::string(shortFolder) + "\\QEL_INST.TRC"}) {
    SCOPED_TRACE(copy);
    SetTraceCopyPath(copy);
    WriteTrace("Start", true);
    WriteTrace("a");
    EXPECT_EQ(Bytes(), std::string("Start\r\n") + kSep + "a\r\n" + kSep);
    EXPECT_EQ(TraceCopyEntriesLost(), 0u);
  }
}

}  // namespace
