/*
 * Checks the trace file byte for byte: an entry is its text, a line end and a separator line.
 * WriteTrace writes to qel_inst.trc in PackageDir, starts the file anew when its second argument
 * is true, and appends otherwise.
 */
#include "trace/install_trace.h"

#include <gtest/gtest.h>

#include "app/install_run.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

class InstallTraceTest : public ::testing::Test {
 protected:
  void SetUp() override { PackageDir = folder_; }
  std::string Bytes() { return ReadFileBytes(folder_ + "\\qel_inst.trc"); }
  // Declared before installation_, which is constructed from it; members are initialised in the
  // order of their declaration.
  const std::string folder_ = "C:\\trace test";
  ScopedInstallation installation_{folder_, ""};
};

const char kSep[] = "------------------------\r\n";

TEST_F(InstallTraceTest, EntriesAreTextLineEndAndSeparatorWithCrLf) {
  ASSERT_TRUE(WriteTrace("Start", true));
  // The text is written as it stands and not used as a format, so percent signs need no doubling.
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

TEST_F(InstallTraceTest, UnwritableFolderGivesFalse) {
  // The trace does not create its folder: the entry is lost, and the result false is the sign of
  // it.
  PackageDir = folder_ + "\\missing folder";
  EXPECT_FALSE(WriteTrace("lost", true));
  EXPECT_FALSE(WriteTrace("lost"));
  EXPECT_FALSE(FileExists(PackageDir + "\\qel_inst.trc"));
}

}  // namespace
