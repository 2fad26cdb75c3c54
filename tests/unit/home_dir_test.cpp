/*
 * Checks how the home folder is found: from the home_path value in the registry, or else from the
 * default folder of the product named by the Server value. The tests write these values, create or
 * leave out the folders on disk, and then ask GetHomeDir, which answers with the short form of the
 * path. A folder once found is kept for the process, so a test that changes the registry after a
 * successful lookup has to call ResetHomeDirCache before it asks again. A lookup that fails is not
 * kept, and HomeDirRefusal then tells whether a folder was turned down.
 */
#include "env/home_dir.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

// Written without a leading backslash for the registry helpers, whereas AppKeyPath returns its
// paths with one.
const char kAppKey[] = "Software\\QelConfigurator\\CfgApp\\Application";
const char kLong[] = "C:\\Home Dir Test\\Qel Configurator Home";

class HomeDirTest : public ::testing::Test {
 protected:
  // Each test records its own home_path.
  void SetUp() override { ASSERT_TRUE(installation_.Make({"Qel Configurator Home"})); }
  // The default folder of the second product lies outside the installation folder, so it is
  // removed separately.
  void TearDown() override { RemovePath("C:\\Brancfg"); }
  // Gives the form GetHomeDir is expected to return. The path must exist when this is called,
  // since Windows has no short name for a missing folder.
  static std::string Short(const std::string& path) {
    char out[MAX_PATH] = {};
    GetShortPathNameA(path.c_str(), out, MAX_PATH);
    return out;
  }
  ScopedInstallation installation_{"C:\\Home Dir Test", ""};
};

TEST_F(HomeDirTest, AppKeyPathUsesTheProfileOrTheGivenOne) {
  EXPECT_EQ(AppKeyPath("Application"), "\\Software\\QelConfigurator\\CfgApp\\Application");
  EXPECT_EQ(AppKeyPath("I_Data", "Model_Svr"), "\\Software\\QelConfigurator\\Model_Svr\\I_Data");
}

TEST_F(HomeDirTest, LongHomePathGivesItsShortFormAndJoinsSubPaths) {
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", kLong);
  std::string home = Short(kLong);
  // Stops the test when the prefix gives no short names, as the comparisons below would then say
  // nothing about the conversion.
  ASSERT_EQ(home.find(' '), std::string::npos) << home;
  EXPECT_EQ(GetHomeDir(), home);
  // A sub path may come with or without its leading backslash; "\bin" and "debug" are both joined
  // with exactly one.
  EXPECT_EQ(GetHomeDir("\\bin"), home + "\\bin");
  EXPECT_EQ(GetHomeDir("debug"), home + "\\debug");
  EXPECT_EQ(GetProductName(), "QEL");
  EXPECT_EQ(GetProductId(), 1);
}

TEST_F(HomeDirTest, CachedForTheProcessOnceFound) {
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", kLong);
  std::string first = GetHomeDir();
  // The second folder must exist, otherwise the unchanged answer could come from a refused folder
  // and not from the cache.
  MakeFolders("C:\\Home Dir Test\\Other");
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", "C:\\Home Dir Test\\Other");
  EXPECT_EQ(GetHomeDir(), first);
}

TEST_F(HomeDirTest, MissingFolderLeavesHomeDirUnsetAndIsLookedUpAgain) {
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", "C:\\Home Dir Test\\Not Yet");
  // Never a path in the root of the current drive.
  EXPECT_EQ(GetHomeDir("\\bin"), "");
  EXPECT_EQ(GetHomeDir("bin"), "");
  EXPECT_EQ(GetHomeDir(), "");
  // No cache reset is needed here: the empty answers above were not kept, so making the folder is
  // enough for the next call to find it.
  MakeFolders("C:\\Home Dir Test\\Not Yet");
  EXPECT_EQ(GetHomeDir(), Short("C:\\Home Dir Test\\Not Yet"));
}

TEST_F(HomeDirTest, TrailingBackslashesAreDropped) {
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", std::string(kLong) + "\\\\");
  EXPECT_EQ(GetHomeDir(), Short(kLong));
  EXPECT_EQ(GetHomeDir("\\bin"), Short(kLong) + "\\bin");
  EXPECT_EQ(HomeDirRefusal(), "");
}

TEST_F(HomeDirTest, DriveRootAndSystemFolderAreNoHomeFolder) {
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  // Each pair is the registry value and the expected refusal. The system folder is recorded with a
  // trailing backslash and reported without it, while "C:\" is a root and keeps its own.
  const std::string cases[][2] = {
      {"C:\\", "Home folder refused, the root of a drive: home_path C:\\"},
      {std::string(system) + "\\", std::string("Home folder refused, the Windows folder or a "
                                              "folder below it: home_path ") + system},
  };
  for (const auto& c : cases) {
    ResetHomeDirCache();
    RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", c[0]);
    EXPECT_EQ(GetHomeDir("\\bin\\Tqconfig.dll"), "") << c[0];
    EXPECT_EQ(HomeDirRefusal(), c[1]);
  }
  // A folder accepted later leaves no refusal behind.
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", kLong);
  // Asked without a reset, which shows that a refused folder does not block a later good one.
  EXPECT_EQ(GetHomeDir(), Short(kLong));
  EXPECT_EQ(HomeDirRefusal(), "");
}

TEST_F(HomeDirTest, ProductRowsAndTheirDefaultHomes) {
  // The default folder has to be on disk, because a default that does not exist is no home folder
  // either.
  MakeFolders("C:\\Brancfg");
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "Server", "Brantel");
  EXPECT_EQ(GetProductId(), 2);
  EXPECT_EQ(GetHomeDir(), Short("c:\\Brancfg"));
  // "c:\Brancfg" was found and is kept by now; without the reset the unknown product would still
  // get it.
  ResetHomeDirCache();
  // Names are compared exactly; an unknown product has no default folder.
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "Server", "brantel");
  EXPECT_EQ(GetProductId(), 0);
  EXPECT_EQ(FindProduct(0), nullptr);
  EXPECT_EQ(GetHomeDir(), "");
  ResetHomeDirCache();
  // home_path does not depend on the product: it is used even while Server names an unknown one.
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", kLong);
  EXPECT_EQ(GetHomeDir(), Short(kLong));
}

TEST_F(HomeDirTest, NonStringHomePathCountsAsMissing) {
  // A number stored under home_path is neither converted nor reported; the lookup goes on to the
  // default folder of the product.
  DWORD number = 5;
  RegSetRaw(HKEY_LOCAL_MACHINE, kAppKey, "home_path", REG_DWORD, &number, sizeof(number));
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "Server", "Brantel");
  MakeFolders("C:\\Brancfg");
  EXPECT_EQ(GetHomeDir(), Short("c:\\Brancfg"));
}

TEST_F(HomeDirTest, HomePathBeyondTheShortPathBufferIsNotCut) {
  // The start has 16 characters and each round adds 9, so 32 rounds give 304, well over MAX_PATH
  // (260). A path cut to the buffer would name a different folder, so the answer must be empty.
  std::string deep = "C:\\Home Dir Test";
  while (deep.size() < 300) deep += "\\abcdefgh";
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", deep);
  EXPECT_EQ(GetHomeDir(), "");
  EXPECT_EQ(GetHomeDir("\\bin\\Tqconfig.dll"), "");
}

// Runs without the fixture and so makes and removes its own folder. A path must start at a drive
// root or name a server and a share, and must lead to a folder: "C:Home Dir Test\Exists" depends
// on the current folder of the drive and is refused although the folder exists, and so is the path
// of a file.
TEST(AbsoluteFolderPath, OnlyDriveOrUncPathsOfExistingFolders) {
  MakeFolders("C:\\Home Dir Test\\Exists");
  WriteFileBytes("C:\\Home Dir Test\\file.txt", "x");
  struct Case {
    const char* path;
    bool accepted;
  } const cases[] = {
      {"C:\\Home Dir Test\\Exists", true},
      {"c:\\Home Dir Test\\Exists\\", true},
      {"C:\\", true},
      {"C:\\Home Dir Test\\Missing", false},
      {"C:\\Home Dir Test\\file.txt", false},
      {"C:Home Dir Test\\Exists", false},
      {"\\Home Dir Test\\Exists", false},
      {"Home Dir Test\\Exists", false},
      {"..\\Home Dir Test\\Exists", false},
      {"\\\\", false},
      {"\\\\server", false},
      {"\\\\\\share", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAbsoluteFolderPath(c.path), c.accepted) << c.path;
  RemovePath("C:\\Home Dir Test");
}

}  // namespace
