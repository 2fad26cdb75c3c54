// Real runs of qel_inst.exe ended (TerminateProcess) at forty points of the
// data step's bookkeeping, while it writes a record per data file into
// LocalTag.dat: after each kill LocalTag.dat is whole and holds every record it
// held before the run and every record the run had written, and the next run
// completes it.
#include <gtest/gtest.h>

#include <string>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "tests/support/bookkeeping_package.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

const char kCurrentDir[] = "C:\\run from here";
const char kModelSvrKey[] = "Software\\QelConfigurator\\Model_Svr";
constexpr int kKills = 40;

// How many records the run has written to the registry so far; each one goes
// to LocalTag.dat right after.
DWORD DataRecordsInRegistry() {
  ScopedRegKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kModelSvrKey) + "\\D_Data").c_str(), 0,
                    KEY_READ, key.receive()) != ERROR_SUCCESS) {
    return 0;
  }
  DWORD values = 0;
  RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                   nullptr, nullptr, nullptr, nullptr);
  return values;
}

class KilledBookkeepingScenario : public ::testing::Test {
 protected:
  void SetUp() override { sc::Reset(); }
  void TearDown() override {
    sc::Reset();
    RemovePath(kCurrentDir);
  }
};

TEST_F(KilledBookkeepingScenario, EndedDuringTheRecordsLocalTagKeepsEveryRecordWhole) {
  sc::LayOutMainInstallation();
  sc::LayOutBookkeepingPackage();
  MakeFolders(kCurrentDir);
  const std::string localTags = sc::HomePath("install\\LocalTag.dat");
  // Some 3,000 records of earlier installations (90 KB): the longer a rewrite
  // takes, the more of the kills would find a file rewritten in place cut short.
  const std::string earlierBytes = sc::EarlierLocalTags(1000, 150);
  sc::LocalTagRecords earlier;
  ASSERT_TRUE(sc::ReadLocalTagRecords(earlierBytes, &earlier));

  for (int kill = 0; kill < kKills; ++kill) {
    // From the first record on, spread evenly, the last kill still some forty
    // records before the step's end, so that it comes before the run ends.
    const DWORD after = 1 + static_cast<DWORD>(kill * (sc::kBookkeepingDataFiles - 40) / (kKills - 1));
    SCOPED_TRACE(Format("killed after %lu records", static_cast<unsigned long>(after)));
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kModelSvrKey);
    ASSERT_TRUE(WriteFileBytes(localTags, earlierBytes));
    sc::RunResult killed =
        sc::RunAndKillWhen([after] { return DataRecordsInRegistry() >= after; }, kCurrentDir);
    ASSERT_TRUE(killed.killed) << "the run ended before its record " << after << "\n"
                               << killed.out;

    const std::string bytes = ReadFileBytes(localTags);
    sc::LocalTagRecords now;
    ASSERT_TRUE(sc::ReadLocalTagRecords(bytes, &now)) << "LocalTag.dat is not whole:\n" << bytes;
    const std::map<std::string, std::string> written = sc::DataStampsInRegistry();
    EXPECT_EQ(sc::LocalTagMismatch(earlier, now, written), "");
    // Every record but the one being written at the kill is in the file.
    size_t inFile = 0;
    for (const auto& record : written) {
      auto found = now.find("D_Data|" + record.first);
      if (found != now.end() && found->second == record.second) ++inFile;
    }
    EXPECT_GE(inFile + 1, written.size());
  }

  // The next run, from what the last kill left, completes every record.
  sc::RunResult again =
      sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")), kCurrentDir);
  EXPECT_EQ(again.exitCode, 0u) << again.out;
  sc::LocalTagRecords now;
  ASSERT_TRUE(sc::ReadLocalTagRecords(ReadFileBytes(localTags), &now));
  const std::map<std::string, std::string> written = sc::DataStampsInRegistry();
  ASSERT_EQ(written.size(), static_cast<size_t>(sc::kBookkeepingDataFiles));
  EXPECT_EQ(sc::LocalTagMismatch(earlier, now, written), "");
  EXPECT_EQ(now.size(), earlier.size() + sc::kBookkeepingDataFiles - 150);
  for (const auto& record : written) EXPECT_EQ(now["D_Data|" + record.first], record.second);
  EXPECT_EQ(ListFolder(sc::HomePath("install")), std::vector<std::string>{"LocalTag.dat"});
}

}  // namespace
