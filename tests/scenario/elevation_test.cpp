// A real run of qel_inst.exe without administrator rights: started with the
// limited token linked to the test's own, so that the program's real probe
// answers "not elevated".
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/scoped_handles.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

// A primary copy of the limited token linked to this process's own: the token
// of a run without administrator rights.
ScopedHandle LimitedPrimaryToken() {
  ScopedHandle own, primary;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.receive()));
  TOKEN_LINKED_TOKEN link = {};
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(own.get(), TokenLinkedToken, &link, sizeof(link), &size));
  ScopedHandle limited(link.LinkedToken);
  EXPECT_TRUE(DuplicateTokenEx(limited.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                               TokenPrimary, primary.receive()));
  return primary;
}

class ElevationScenario : public ::testing::Test {
 protected:
  void SetUp() override { sc::Reset(); }
  void TearDown() override { sc::Reset(); }
};

// A complete package and main installation, whose bin folder still lacks
// Tqconfig.dll: the run stops at once and leaves everything as it was.
TEST_F(ElevationScenario, RunWithoutAdministratorRightsStopsBeforeAnythingIsWritten) {
  sc::InstallOptions options;
  options.withTqconfig = false;
  sc::LayOutMainInstallation(options);
  sc::LayOutPackage();
  std::vector<std::string> packageBefore = ListFolder(sc::PackageFolder());

  ScopedHandle token = LimitedPrimaryToken();
  ASSERT_TRUE(token.valid());
  sc::RunResult run = sc::RunAsUser(token.get());

  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_EQ(run.out + run.err, "");
  if (HaveDisplay()) {
    EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{kNotElevated});
  }
  std::vector<std::string> trace = sc::TraceEntries();
  ASSERT_EQ(trace.size(), 2u) << ::testing::PrintToString(trace);
  EXPECT_EQ(trace[0].rfind("Start qel_inst trace: ", 0), 0u);
  EXPECT_EQ(trace[1], kNotElevated);
  // Nothing beside the trace: no profile, no configuration library, no log, no
  // work folder in the package.
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel"), "<no key>");
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel_Login"), "<no key>");
  EXPECT_FALSE(FileExists(sc::HomePath("bin\\Tqconfig.dll")));
  EXPECT_EQ(ListFolder(sc::HomePath("debug")), std::vector<std::string>{});
  packageBefore.push_back("qel_inst.trc");
  std::sort(packageBefore.begin(), packageBefore.end());
  EXPECT_EQ(ListFolder(sc::PackageFolder()), packageBefore);
  EXPECT_FALSE(FolderExists("c:\\temp"));
}

}  // namespace
