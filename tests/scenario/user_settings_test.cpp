// Real runs of qel_inst.exe and the per-user settings they register for every
// user of the machine: the Active Setup component's values, its Version over
// a series of packages, and its command, run as a user's logon runs it,
// writing the run's profile values into that profile; a run that stops
// registers nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/package_contract.h"
#include "framework/command_line.h"
#include "settings/user_settings.h"
#include "tests/support/run_output.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"
#include "tests/support/user_settings_support.h"

namespace sc = scenario;

namespace {

const char kSalesChannel[] = "Indirect Tier 2";

class UserSettingsScenario : public ::testing::Test {
 protected:
  void SetUp() override { sc::Reset(); }
  void TearDown() override { sc::Reset(); }
  static sc::RunResult RunWith(const std::string& switches) {
    return sc::RunCommandLine(QuoteCommandArg(sc::PackagePath("qel_inst.exe")) + " " + switches, "");
  }
  // The runner's report of a profile in which the command wrote the sales
  // channel and, when `model` is not negative, that pricing model.
  static std::vector<std::string> Written(int model) {
    std::vector<std::string> lines = {"SalesChannel=REG_SZ:" + std::string(kSalesChannel),
                                      "SalesChannel_Login=REG_SZ:" + std::string(kSalesChannel),
                                      "exit 0"};
    if (model >= 0) lines.insert(lines.begin(), "Pricing Model=REG_DWORD:" + std::to_string(model));
    return lines;
  }
};

TEST_F(UserSettingsScenario, EachRunRegistersItsValuesForEveryUserAndEachPackageRaisesTheVersion) {
  const struct {
    const char* label;
    const char* switches;
    const char* package;   // package.ini's Name and Version; null: no package.ini
    const char* version;
    const char* expectedVersion;
    int model;             // the pricing model the command writes; -1: none
  } runs[] = {
      {"the first package", "/quiet /pricingmodel:2", "Qel upgrade", "5.2.1", "1,0,0,0", 2},
      {"the same package again", "/quiet /pricingmodel:2", "Qel upgrade", "5.2.1", "1,0,0,0", 2},
      {"the next package", "/quiet /pricingmodel:2", "Qel upgrade", "5.2.2", "2,0,0,0", 2},
      {"the same package with another model", "/quiet /pricingmodel:1", "Qel upgrade", "5.2.2",
       "3,0,0,0", 1},
      // No model stored: the users' own stays as it is.
      {"the same package without a model", "/quiet", "Qel upgrade", "5.2.2", "4,0,0,0", -1},
      {"a package that names itself nowhere", "/quiet /pricingmodel:1", nullptr, nullptr,
       "5,0,0,0", 1},
      {"that package again", "/quiet /pricingmodel:1", nullptr, nullptr, "6,0,0,0", 1},
  };
  sc::LayOutMainInstallation();
  for (const auto& run : runs) {
    SCOPED_TRACE(run.label);
    sc::LayOutPackage();
    DeleteFileA(sc::PackagePath(kPackageIdentityFile).c_str());
    if (run.package) {
      WriteFileBytes(sc::PackagePath(kPackageIdentityFile),
                     PackageIdentityText({run.package, run.version}));
    }
    const sc::RunResult result = RunWith(run.switches);
    ASSERT_EQ(result.exitCode, 0u) << result.out << result.err;

    const user_settings::Component component = user_settings::ReadComponent();
    ASSERT_TRUE(component.present);
    EXPECT_EQ(component.displayName, "Qel Configurator user settings");
    EXPECT_EQ(component.isInstalled, 1u);
    EXPECT_EQ(component.version, run.expectedVersion);
    EXPECT_EQ(component.package, run.package ? run.package : "<none>");
    EXPECT_EQ(component.packageVersion, run.version ? run.version : "<none>");
    EXPECT_TRUE(sc::TraceHas("Per-user settings set up for each user's next logon: "
                             "HKEY_LOCAL_MACHINE\\" + std::string(kUserSettingsComponentKey) +
                             ", Version " + run.expectedVersion + ", StubPath " +
                             component.stubPath));
    // The command needs neither the package nor the installer.
    EXPECT_EQ(component.stubPath.find(sc::PackageFolder()), std::string::npos) << component.stubPath;
    const user_settings::Report report = user_settings::RunHere(component.stubPath);
    EXPECT_EQ(report.lines, Written(run.model)) << report.why;
  }
}

TEST_F(UserSettingsScenario, ARunThatStopsRegistersNothing) {
  sc::LayOutMainInstallation();
  sc::LayOutPackage();
  sc::RemoveRuntimeLibrary(sc::kRuntimeLibraries[0]);
  const sc::RunResult run = RunWith("/quiet /pricingmodel:1");
  // A missing runtime library: a stop no retry mends, 1603 in a quiet run.
  ASSERT_EQ(run.exitCode, 1603u) << run.out;
  EXPECT_FALSE(user_settings::ReadComponent().present);
}

}  // namespace
