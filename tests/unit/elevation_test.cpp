// The elevation probe against real tokens under Wine, and the run's stop at its
// start when the process is not elevated (played through the replaceable probe).
#include "framework/elevation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/install_run.h"
#include "app/run_end.h"
#include "env/home_dir.h"
#include "framework/scoped_handles.h"
#include "tests/support/box_watcher.h"
#include "tests/support/run_texts.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

const char kProfileKey[] = "Software\\QelConfigurator";

TEST(ElevationProbe, RealProbeAnswersElevatedUnderWine) {
  EXPECT_TRUE(DefaultElevationProbe());
  EXPECT_TRUE(ProcessIsElevated());
}

// Real tokens of this process: its own full token, the limited token linked to
// it (what a run without administrator rights has), and handles that cannot be
// queried.
TEST(ElevationProbe, TokenElevationOfRealTokens) {
  ScopedHandle own, noQuery;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.receive()));
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, noQuery.receive()));
  TOKEN_LINKED_TOKEN link = {};
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(own.get(), TokenLinkedToken, &link, sizeof(link), &size));
  ScopedHandle limited(link.LinkedToken);
  struct Case {
    const char* name;
    HANDLE token;
    bool elevated;
  } cases[] = {
      {"own token", own.get(), true},
      {"linked limited token", limited.get(), false},
      {"token without query access", noQuery.get(), false},
      {"no token", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TokenIsElevated(c.token), c.elevated) << c.name;
}

bool NotElevated() { return false; }

// InstallRun in-process, in a main installation whose bin folder has no
// Tqconfig.dll yet (a run that gets past the elevation check creates it).
class ElevationRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(installation_.Make({"Qel Home\\debug"})); }

  int Run() {
    BoxWatcher watcher;
    int code = InstallRun();
    watcher.Stop();
    boxes_ = watcher.Texts();
    trace_ = SplitTraceEntries(ReadFileBytes(PackageDir + "\\qel_inst.trc"));
    return code;
  }

  ScopedInstallation installation_{"C:\\Elevation Check"};
  const std::string home_ = installation_.Home();
  std::vector<std::string> boxes_;
  std::vector<std::string> trace_;
};

// Without elevation the run stops before its first write: the trace holds its
// start and the stop text, nothing reaches the profile, the application log or
// the installation.
TEST_F(ElevationRun, NotElevatedStopsBeforeAnythingIsWritten) {
  MakeFolders(home_ + "\\bin");
  SetElevationProbe(NotElevated);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(RunStopCode(), &kStopNotAdmin);
  ASSERT_EQ(trace_.size(), 2u) << ::testing::PrintToString(trace_);
  EXPECT_EQ(trace_[0].rfind("Start qel_inst trace: ", 0), 0u);
  EXPECT_EQ(trace_[1], kNotElevated);
  if (HaveDisplay()) {
    EXPECT_EQ(boxes_, std::vector<std::string>{kNotElevated});
  }
  EXPECT_FALSE(FileExists(home_ + "\\bin\\Tqconfig.dll"));
  EXPECT_EQ(ListFolder(home_ + "\\debug"), std::vector<std::string>{});
  ScopedRegKey profile;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kProfileKey, 0, KEY_READ, profile.receive()),
            ERROR_SUCCESS)
      << "profile written";
}

// With the real probe (Wine runs elevated) the run goes on to the pre-flight
// checks: here the missing main installation stops it.
TEST_F(ElevationRun, ElevatedGoesOnToThePreflightChecks) {
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(RunStopCode(), &kStopNotInstalled);
  ASSERT_GE(trace_.size(), 3u) << ::testing::PrintToString(trace_);
  EXPECT_EQ(trace_[1].rfind("Current Dir: ", 0), 0u);
  EXPECT_EQ(trace_.back(), kNotInstalled);
  for (const std::string& entry : trace_) EXPECT_NE(entry, kNotElevated);
  if (HaveDisplay()) {
    EXPECT_EQ(boxes_, std::vector<std::string>{kNotInstalled});
  }
}

}  // namespace
