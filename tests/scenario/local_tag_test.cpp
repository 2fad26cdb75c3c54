// Real runs of qel_inst.exe whose records do not all fit into LocalTag.dat: a
// full disk below the home folder's install folder. Every record that could
// not be written fails the run (exit code 2, the package kept for the next
// one), and LocalTag.dat stays whole with every record it held.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "framework/command_line.h"
#include "tests/support/bookkeeping_package.h"
#include "tests/support/scenario.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

const char kCurrentDir[] = "C:\\run from here";

class LocalTagScenario : public ::testing::Test {
 protected:
  void SetUp() override { sc::Reset(); }
  void TearDown() override {
    sc::Reset();
    RemovePath(kCurrentDir);
  }
};

TEST_F(LocalTagScenario, NeedsRootFullDiskFailsTheRunAndKeepsLocalTagWhole) {
  sc::LayOutMainInstallation();
  const std::string install = sc::HomePath("install");
  // Room for the earlier LocalTag.dat and one copy of it, not for all the
  // run's records: a file rewritten in place would be cut at the disk's end.
  ScopedSmallDisk disk(install, 8);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount an 8 KiB tmpfs over " << install
                 << " on this machine (mounting needs root): " << disk.error();
  }
  const std::string earlierBytes = sc::EarlierLocalTags(20, 40);
  ASSERT_LT(earlierBytes.size(), 4096u) << "the earlier file and its copy fit";
  ASSERT_TRUE(WriteFileBytes(install + "\\LocalTag.dat", earlierBytes));
  sc::LocalTagRecords earlier;
  ASSERT_TRUE(sc::ReadLocalTagRecords(earlierBytes, &earlier));
  sc::LayOutBookkeepingPackage();
  MakeFolders(kCurrentDir);

  sc::RunResult run =
      sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")), kCurrentDir);
  EXPECT_EQ(run.exitCode, 2u) << run.out;
  EXPECT_TRUE(FileExists(sc::PackagePath("qel_data.zip")));
  EXPECT_TRUE(sc::TraceHas("Package archive kept: " + sc::PackagePath("qel_data.zip")));

  sc::LocalTagRecords now;
  const std::string bytes = ReadFileBytes(install + "\\LocalTag.dat");
  ASSERT_TRUE(sc::ReadLocalTagRecords(bytes, &now)) << "LocalTag.dat is cut short:\n" << bytes;
  const std::map<std::string, std::string> written = sc::DataStampsInRegistry();
  ASSERT_EQ(written.size(), static_cast<size_t>(sc::kBookkeepingDataFiles));
  EXPECT_EQ(sc::LocalTagMismatch(earlier, now, written), "");

  // Each record of the run is in LocalTag.dat or named in the trace as not
  // written, never both; some fitted, the others did not.
  const std::string notWrittenTail = " to " + sc::HomeDir() + "\\install\\LocalTag.dat";
  const std::string head = "Could not write deployment tag ";
  std::set<std::string> notWritten;
  for (const std::string& entry : sc::TraceEntries()) {
    if (entry.compare(0, head.size(), head) != 0 || entry.size() < head.size() + notWrittenTail.size() ||
        entry.compare(entry.size() - notWrittenTail.size(), notWrittenTail.size(), notWrittenTail) != 0) {
      continue;
    }
    notWritten.insert(entry.substr(head.size(), entry.size() - head.size() - notWrittenTail.size()));
  }
  size_t recorded = 0;
  for (int i = 0; i < sc::kBookkeepingDataFiles; ++i) {
    const std::string name = sc::BookkeepingDataName(i);
    auto found = now.find("D_Data|" + name);
    const bool inFile = found != now.end() && found->second == written.at(name);
    EXPECT_NE(inFile, notWritten.count(name) != 0) << name;
    if (inFile) ++recorded;
  }
  EXPECT_GT(recorded, 0u);
  EXPECT_LT(recorded, static_cast<size_t>(sc::kBookkeepingDataFiles));
  EXPECT_EQ(ListFolder(install), std::vector<std::string>{"LocalTag.dat"})
      << "a temporary file is left beside LocalTag.dat";
}

}  // namespace
