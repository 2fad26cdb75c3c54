// The Trilogy component folders: the two folders derived from the Lib folder,
// the seven registry reads against the real Wine registry, and which folders
// the copy steps may use.
#include "register/trilogy_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deploy/component_steps.h"
#include "env/package_paths.h"
#include "trace/run_failures.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

TEST(DeriveTrilogyFolder, EveryOccurrenceOfTheLibFoldersBaseNameIsReplaced) {
  struct Case {
    const char* lib;
    const char* engSvr;
    const char* duDudazuDod;
  };
  const std::vector<Case> cases = {
      {"C:\\Trilogy\\Lib", "C:\\Trilogy\\engsvr", "C:\\Trilogy\\dududazudod"},
      {"D:\\Apps\\Lib", "D:\\Apps\\engsvr", "D:\\Apps\\dududazudod"},
      {"C:\\Lib\\Lib", "C:\\engsvr\\engsvr", "C:\\dududazudod\\dududazudod"},
      {"C:\\Trilogy\\Lib.32", "C:\\Trilogy\\engsvr.32", "C:\\Trilogy\\dududazudod.32"},
      {"C:\\Trilogy\\Lib\\", "C:\\Trilogy\\Lib\\", "C:\\Trilogy\\Lib\\"},
      // Case counts, and occurrences do not overlap.
      {"C:\\lib\\Lib", "C:\\lib\\engsvr", "C:\\lib\\dududazudod"},
      {"C:\\LLL\\LL", "C:\\engsvrL\\engsvr", "C:\\dududazudodL\\dududazudod"},
      {"C:\\Trilogy\\Selling Chain\\Lib", "C:\\Trilogy\\Selling Chain\\engsvr",
       "C:\\Trilogy\\Selling Chain\\dududazudod"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeriveTrilogyFolder(c.lib, "engsvr"), c.engSvr) << c.lib;
    EXPECT_EQ(DeriveTrilogyFolder(c.lib, "dududazudod"), c.duDudazuDod) << c.lib;
  }
}

class TrilogyFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
    ResetSellingChainVersion();
  }
  static void Set(const std::string& key, const char* name, const char* value) {
    RegSetString(HKEY_LOCAL_MACHINE, "Software\\Trilogy\\" + key, name, value);
  }
  static std::vector<std::string> All(const TrilogyFolderSet& f) {
    return {f.lib, f.scBackbone, f.scFormServer, f.scDiagramServer, f.engSvr, f.duDudazuDod};
  }
};

TEST_F(TrilogyFoldersTest, WithoutKeysTheStandardFoldersAreUsed) {
  EXPECT_EQ(All(ReadTrilogyFolders()),
            (std::vector<std::string>{"C:\\Trilogy\\Lib", "C:\\Trilogy\\SCBackbone",
                                      "C:\\Trilogy\\SCFormServer", "C:\\Trilogy\\SCDiagramServer",
                                      "C:\\Trilogy\\engsvr", "C:\\Trilogy\\dududazudod"}));
}

TEST_F(TrilogyFoldersTest, EachFolderIsReadUnderTheKeyOfItsInstalledVersion) {
  Set("Selling Chain", "Version", "4.0");
  Set("Selling Chain\\4.0", "Dll Path", "E:\\Runtime 4\\Lib");
  Set("Selling Chain\\4.0", "App Path", "E:\\Runtime 4\\Backbone");
  Set("Selling Chain\\3.2", "Dll Path", "C:\\wrong");
  Set("SC FormServer", "Version", "3.1");
  Set("SC FormServer\\3.1", "App Path", "E:\\Form Server");
  Set("SC DiagramServer", "Version", "2.0");
  Set("SC DiagramServer\\2.0", "App Path", "E:\\Diagram Server");
  Set("SC DiagramServer\\3.1", "App Path", "C:\\wrong");
  EXPECT_EQ(All(ReadTrilogyFolders()),
            (std::vector<std::string>{"E:\\Runtime 4\\Lib", "E:\\Runtime 4\\Backbone",
                                      "E:\\Form Server", "E:\\Diagram Server",
                                      "E:\\Runtime 4\\engsvr", "E:\\Runtime 4\\dududazudod"}));
}

TEST_F(TrilogyFoldersTest, FolderValuesLoseTrailingBackslashesBeforeAnythingIsDerived) {
  Set("Selling Chain", "Version", "4.0");
  Set("Selling Chain\\4.0", "Dll Path", "E:\\Runtime 4\\Lib\\");
  Set("Selling Chain\\4.0", "App Path", "E:\\Runtime 4\\Backbone\\\\");
  Set("SC FormServer\\3.1", "App Path", "E:\\Form Server/");
  Set("SC DiagramServer\\3.1", "App Path", "E:\\\\");
  EXPECT_EQ(All(ReadTrilogyFolders()),
            (std::vector<std::string>{"E:\\Runtime 4\\Lib", "E:\\Runtime 4\\Backbone",
                                      "E:\\Form Server", "E:\\",
                                      "E:\\Runtime 4\\engsvr", "E:\\Runtime 4\\dududazudod"}));
}

TEST_F(TrilogyFoldersTest, EmptyValuesCountAsMissing) {
  // An empty Selling Chain version names no key: both its folders are the
  // defaults, whatever the default version's key holds.
  Set("Selling Chain", "Version", "");
  Set("Selling Chain\\3.2", "Dll Path", "E:\\Lib");
  Set("Selling Chain\\3.2", "App Path", "E:\\Backbone");
  // An empty folder gives the default; an empty version the default version.
  Set("SC FormServer", "Version", "3.5");
  Set("SC FormServer\\3.5", "App Path", "");
  Set("SC DiagramServer", "Version", "");
  Set("SC DiagramServer\\3.1", "App Path", "E:\\Diagram");
  EXPECT_EQ(All(ReadTrilogyFolders()),
            (std::vector<std::string>{"C:\\Trilogy\\Lib", "C:\\Trilogy\\SCBackbone",
                                      "C:\\Trilogy\\SCFormServer", "E:\\Diagram",
                                      "C:\\Trilogy\\engsvr", "C:\\Trilogy\\dududazudod"}));
  Clean();
  Set("Selling Chain", "Version", "3.2");
  Set("Selling Chain\\3.2", "Dll Path", "");
  Set("Selling Chain\\3.2", "App Path", "");
  TrilogyFolderSet folders = ReadTrilogyFolders();
  EXPECT_EQ(folders.lib, "C:\\Trilogy\\Lib");
  EXPECT_EQ(folders.scBackbone, "C:\\Trilogy\\SCBackbone");
}

}  // namespace

namespace {

// Which component folders the copy steps may use, and what a refusal leaves:
// one trace entry naming the value, and a failure of the run.
TEST(TrilogyFolderUsable, EachFolderIsCheckedUnderItsValueAndDerivedOnesWithTheLibFolder) {
  const std::string package = "C:\\Trilogy Usable Test";
  ScopedInstallation installation(package, "");
  PackageDir = package;
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  struct Case {
    const char* label;
    TrilogyFolderSet folders;
    const std::string* folder;
    std::string traced;  // empty: accepted
  };
  const TrilogyFolderSet good = {"C:\\Trilogy\\Lib", "C:\\Trilogy\\SCBackbone",
                                 "C:\\Trilogy\\SCFormServer", "C:\\Trilogy\\SCDiagramServer",
                                 "C:\\Trilogy\\engsvr", "C:\\Trilogy\\dududazudod"};
  TrilogyFolderSet formInSystem = good;
  formInSystem.scFormServer = system;
  TrilogyFolderSet libAtRoot = good;
  libAtRoot.lib = "C:\\";
  TrilogyFolderSet relativeBackbone = good;
  relativeBackbone.scBackbone = "SCBackbone";
  const std::string tail = "; its files are not copied";
  const Case cases[] = {
      {"standard folders", good, &TrilogyFolders.engSvr, ""},
      {"form server in the system folder", formInSystem, &TrilogyFolders.scFormServer,
       std::string("Runtime folder refused, the Windows folder or a folder below it: "
                   "SC FormServer App Path ") + system + tail},
      {"the others stay usable", formInSystem, &TrilogyFolders.scDiagramServer, ""},
      {"relative backbone", relativeBackbone, &TrilogyFolders.scBackbone,
       "Runtime folder refused, not an absolute path: Selling Chain App Path SCBackbone" + tail},
      {"engsvr beside a Lib folder at the root", libAtRoot, &TrilogyFolders.engSvr,
       "Runtime folder refused, the root of a drive: EngSvr folder C:\\Trilogy\\engsvr from "
       "Dll Path C:\\" + tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DeleteFileA((package + "\\qel_inst.trc").c_str());
    ResetRunFailures();
    TrilogyFolders = c.folders;
    EXPECT_EQ(TrilogyFolderUsable(c.folder), c.traced.empty());
    const std::vector<std::string> trace =
        SplitTraceEntries(ReadFileBytes(package + "\\qel_inst.trc"));
    EXPECT_EQ(trace, c.traced.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{c.traced});
    EXPECT_EQ(RunFailures().size(), c.traced.empty() ? 0u : 1u);
  }
}

}  // namespace
