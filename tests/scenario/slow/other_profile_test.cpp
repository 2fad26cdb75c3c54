// The per-user settings of a quiet run reach another user's profile. Wine has
// one user per prefix, with HKEY_CURRENT_USER in that prefix's user.reg, and no
// way to start a program as another account; so a second prefix below the
// build tree (made once, kept for later runs) stands for a second user's
// profile. The StubPath that the run registered here is run there as that
// user's logon would run it (tests/fakes/profile_stub_runner.cpp, started by
// the host's wine with the other prefix), and writes that profile's values;
// the profile of the run's own account, changed since, stays as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/package_contract.h"
#include "framework/command_line.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"
#include "tests/support/user_settings_support.h"

namespace sc = scenario;

namespace {

class OtherProfile : public ::testing::Test {
 protected:
  void SetUp() override { sc::Reset(); }
  void TearDown() override { sc::Reset(); }
};

TEST_F(OtherProfile, TheRegisteredCommandWritesTheValuesIntoTheProfileOfTheUserWhoRunsIt) {
  const std::string prefix = GetEnvironment("WINEPREFIX");
  ASSERT_FALSE(prefix.empty()) << "no WINEPREFIX: not run by the build's Wine";
  const std::string otherUser = prefix + "-second-user";

  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  WriteFileBytes(sc::PackagePath(kPackageIdentityFile),
                 PackageIdentityText({"Qel Configurator upgrade", "5.2.1"}));
  const sc::RunResult run = sc::RunCommandLine(
      QuoteCommandArg(sc::PackagePath("qel_inst.exe")) + " /quiet /pricingmodel:1", "");
  ASSERT_EQ(run.exitCode, 0u) << run.out << run.err;
  // The run's own account got the values; it chooses another model since.
  EXPECT_EQ(sc::ProfileString("Options", "SalesChannel_Login"), "Indirect Tier 2");
  ASSERT_TRUE(RegSetRaw(HKEY_CURRENT_USER, "Software\\QelConfigurator\\CfgApp\\Options",
                        "Pricing Model", REG_DWORD, "\x02\0\0\0", 4));

  const user_settings::Component component = user_settings::ReadComponent();
  ASSERT_TRUE(component.present);
  const user_settings::Report report = user_settings::RunInPrefix(component.stubPath, otherUser);
  EXPECT_EQ(report.lines, (std::vector<std::string>{"Pricing Model=REG_DWORD:1",
                                                    "SalesChannel=REG_SZ:Indirect Tier 2",
                                                    "SalesChannel_Login=REG_SZ:Indirect Tier 2",
                                                    "exit 0"}))
      << report.why;

  DWORD model = 0, size = sizeof(model), type = 0;
  ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "Software\\QelConfigurator\\CfgApp\\Options",
                         "Pricing Model", RRF_RT_REG_DWORD, &type, &model, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(model, 2u);
}

}  // namespace
