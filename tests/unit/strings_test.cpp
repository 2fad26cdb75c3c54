// The shared text helpers: paths joined with exactly one backslash, key paths
// joined part by part as they are, ASCII case folding and the case-insensitive
// comparison of file names.
#include "framework/paths.h"
#include "framework/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(StringsTest, JoinPathPutsExactlyOneBackslashBetweenTheParts) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"C:\\Qel", "bin", "C:\\Qel\\bin"},
      {"C:\\Qel\\", "bin", "C:\\Qel\\bin"},
      {"C:\\Qel", "\\bin", "C:\\Qel\\bin"},
      {"C:\\Qel\\", "\\bin", "C:\\Qel\\bin"},
      {"C:\\", "qel_inst.trc", "C:\\qel_inst.trc"},
      {"C:\\Qel", "bin\\cfgapp.exe", "C:\\Qel\\bin\\cfgapp.exe"},
      {"", "package.tag", "package.tag"},
      {"C:\\Qel", "", "C:\\Qel\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << "'" << c.folder << "' + '" << c.name << "'";
  }
}

TEST(StringsTest, JoinKeyPathKeepsEveryPartAsItIs) {
  EXPECT_EQ(JoinKeyPath({"Software", "QelConfigurator", "CfgApp", "Version"}),
            "Software\\QelConfigurator\\CfgApp\\Version");
  EXPECT_EQ(JoinKeyPath({"\\Software\\Trilogy\\Selling Chain", "3.1"}),
            "\\Software\\Trilogy\\Selling Chain\\3.1");
  // Unlike a file path, an empty part is a level of its own and a backslash at
  // either end is not folded.
  EXPECT_EQ(JoinKeyPath({"Software", "", "CfgApp"}), "Software\\\\CfgApp");
  EXPECT_EQ(JoinKeyPath({"Software\\", "\\x"}), "Software\\\\\\x");
  EXPECT_EQ(JoinKeyPath({"HKEY_CLASSES_ROOT"}), "HKEY_CLASSES_ROOT");
}

TEST(StringsTest, CaseFoldingTouchesOnlyAsciiLettersAndNamesCompareWithoutCase) {
  EXPECT_EQ(ToUpperAscii("qrs2.zip \xe4-z"), "QRS2.ZIP \xe4-Z");
  EXPECT_TRUE(EqualsNoCase("C:\\Trilogy\\Lib", "c:\\TRILOGY\\lib"));
  EXPECT_FALSE(EqualsNoCase("C:\\Trilogy\\Lib", "C:\\Trilogy\\Lib2"));
  // The order of names agrees with their equality.
  EXPECT_FALSE(LessNoCase("rates.DAT", "RATES.dat"));
  EXPECT_FALSE(LessNoCase("RATES.dat", "rates.DAT"));
  EXPECT_TRUE(LessNoCase("Lib", "lib2"));
  EXPECT_FALSE(LessNoCase("lib2", "Lib"));
  EXPECT_EQ(Format("%s\\%08lx", "Temp", 0x1a2bUL), "Temp\\00001a2b");
}

}  // namespace
