// The per-user settings command, built in-process and run for real by the
// system's cmd.exe and reg.exe under Wine: every value reaches the profile as
// it was written, whatever it holds that the interpreter would otherwise read
// as an operator; a text it would act on even inside quotes is never put into
// the command.
#include "settings/user_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/app_settings.h"
#include "framework/app_profile.h"
#include "framework/command_line.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

const char kRoot[] = "C:\\User Settings Test";

class UserSettingsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { SetupApplicationProfile(); }
  ScopedInstallation installation_{kRoot};
};

ProfileWrite Text(const std::string& section, const std::string& entry, const std::string& text) {
  return {section, entry, false, text, 0};
}
ProfileWrite Number(const std::string& section, const std::string& entry, int number) {
  return {section, entry, true, std::string(), number};
}

TEST_F(UserSettingsCommandTest, EveryValueReachesTheProfileAsItWasWritten) {
  const std::vector<ProfileWrite> values = {
      Text("Options", "SalesChannel_Login", "Indirect Tier 2"),
      // Operators of the interpreter, harmless between quotes.
      Text("Options", "Operators", "a & b && c | d || e < f > g ^ h ( i ) ; j , k"),
      // Backslashes before the closing quote, and a folder with blanks.
      Text("Options", "Folder", "C:\\Qel Apps\\Qel Home\\"),
      Text("Options", "Empty", ""),
      Text("Other Section", "Name with blanks", "value with 'single' quotes"),
      Number("Options", "Pricing Model", 2),
      Number("Options", "Minus one", -1),
  };
  std::string why;
  const std::string command = UserSettingsCommand(values, &why);
  ASSERT_FALSE(command.empty()) << why;
  EXPECT_EQ(command.rfind(QuoteCommandArg(SystemProgramPath("cmd.exe")) + " /d /s /c \"", 0), 0u)
      << command;

  RegDeleteKeyTree(HKEY_CURRENT_USER, "Software\\QelConfigurator");
  const ProcessResult run = RunProcess(std::string(), command, ProcessWait::kEndAtBound, 60000);
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0u);
  for (const ProfileWrite& value : values) {
    SCOPED_TRACE(value.entry);
    const std::string key = "Software\\QelConfigurator\\CfgApp\\" + value.section;
    if (value.isInt) {
      EXPECT_EQ(ProfileGetInt(value.section, value.entry, 12345), value.number);
    } else {
      ASSERT_TRUE(RegValueExists(HKEY_CURRENT_USER, key, value.entry));
      EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, key, value.entry), value.text);
    }
  }
}

TEST_F(UserSettingsCommandTest, ATextTheInterpreterWouldActOnIsNeverPutIntoTheCommand) {
  const struct {
    const char* label;
    std::vector<ProfileWrite> values;
    const char* why;  // the beginning of the reason
  } cases[] = {
      {"nothing to write", {}, "no value to write"},
      {"a quote", {Text("Options", "SalesChannel", "Indirect \" & calc")},
       "a name or value holds a character"},
      {"a variable", {Text("Options", "SalesChannel", "%USERNAME%")}, "a name or value holds"},
      {"a delayed variable", {Text("Options", "SalesChannel", "!USERNAME!")}, "a name or value holds"},
      {"a line end", {Text("Options", "SalesChannel", "one\r\ntwo")}, "a name or value holds"},
      {"a name with a variable", {Text("Options", "%TEMP%", "x")}, "a name or value holds"},
      {"a section with a quote", {Number("Opt\"ions", "Pricing Model", 1)}, "a name or value holds"},
      {"a value without a name", {Text("Options", "", "x")}, "a value without a name"},
      // One text the interpreter would act on spoils the whole command.
      {"a good value, then a bad one",
       {Text("Options", "SalesChannel", "Indirect Tier 2"), Text("Options", "Other", "50%")},
       "a name or value holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string why;
    EXPECT_EQ(UserSettingsCommand(c.values, &why), "");
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
  }
  // Without the profile's names there is no key to write to.
  SetRegistryKey(std::string());
  std::string why;
  EXPECT_EQ(UserSettingsCommand({Text("Options", "SalesChannel", "Indirect Tier 2")}, &why), "");
  EXPECT_EQ(why, "the application profile has no names");
}

}  // namespace
