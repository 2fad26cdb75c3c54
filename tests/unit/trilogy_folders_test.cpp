// The Trilogy component folders: the two folders derived from the Lib folder,
// the seven registry reads against the real Wine registry, and which folders
// the copy steps may use.
#include "register/trilogy_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deploy/component_steps.h"
#include "env/folder_values.h"
#include "env/registry_path.h"
#include "env/package_paths.h"
#include "trace/run_failures.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

// The replacement works on the text of the whole path, not just on its last part, so a parent
// folder that contains the base name changes too.
TEST(DeriveTrilogyFolder, EveryOccurrenceOfTheLibFoldersBaseNameIsReplaced) {
  struct Case {
    const char* lib;
    const char* engSvr;
    const char* duDudazuDod;
  };
  // The base name runs from the last backslash up to the extension, so "Lib.32" becomes
  // "engsvr.32". After a trailing backslash it is empty and the path comes back unchanged. In
  // "C:\LLL\LL" the base name is "LL"; the search goes from left to right, replaces the first two
  // letters of "LLL" and leaves the third, which gives "engsvrL".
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
  // The keys are machine-wide and outlive a test, so they are removed before and after it. The
  // Selling Chain version is reset along with them, so that no case begins with the version of
  // another.
  static void Clean() {
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
    ResetSellingChainVersion();
  }
};

// The folder set read from the registry values that each case writes below
// HKLM\Software\Trilogy, on a machine without other Trilogy keys.
TEST_F(TrilogyFoldersTest, FoldersAreReadUnderTheKeysOfTheInstalledVersions) {
  struct Value {
    const char* key;  // below Software\Trilogy
    const char* name;
    const char* value;
  };
  struct Case {
    const char* label;
    std::vector<Value> values;
    // Lib, SCBackbone, SCFormServer, SCDiagramServer, engsvr, dududazudod.
    std::vector<std::string> folders;
  };
  const std::vector<std::string> defaults = {"C:\\Trilogy\\Lib", "C:\\Trilogy\\SCBackbone",
                                             "C:\\Trilogy\\SCFormServer",
                                             "C:\\Trilogy\\SCDiagramServer",
                                             "C:\\Trilogy\\engsvr", "C:\\Trilogy\\dududazudod"};
  const Case cases[] = {
      {"without keys the standard folders", {}, defaults},
      {"each folder under the key of its installed version",
       {{"Selling Chain", "Version", "4.0"},
        {"Selling Chain\\4.0", "Dll Path", "E:\\Runtime 4\\Lib"},
        {"Selling Chain\\4.0", "App Path", "E:\\Runtime 4\\Backbone"},
        {"Selling Chain\\3.2", "Dll Path", "C:\\wrong"},
        {"SC FormServer", "Version", "3.1"},
        {"SC FormServer\\3.1", "App Path", "E:\\Form Server"},
        {"SC DiagramServer", "Version", "2.0"},
        {"SC DiagramServer\\2.0", "App Path", "E:\\Diagram Server"},
        {"SC DiagramServer\\3.1", "App Path", "C:\\wrong"}},
       {"E:\\Runtime 4\\Lib", "E:\\Runtime 4\\Backbone", "E:\\Form Server", "E:\\Diagram Server",
        "E:\\Runtime 4\\engsvr", "E:\\Runtime 4\\dududazudod"}},
      {"trailing backslashes dropped before anything is derived",
       {{"Selling Chain", "Version", "4.0"},
        {"Selling Chain\\4.0", "Dll Path", "E:\\Runtime 4\\Lib\\"},
        {"Selling Chain\\4.0", "App Path", "E:\\Runtime 4\\Backbone\\\\"},
        {"SC FormServer\\3.1", "App Path", "E:\\Form Server/"},
        {"SC DiagramServer\\3.1", "App Path", "E:\\\\"}},
       {"E:\\Runtime 4\\Lib", "E:\\Runtime 4\\Backbone", "E:\\Form Server", "E:\\",
        "E:\\Runtime 4\\engsvr", "E:\\Runtime 4\\dududazudod"}},
      // An empty Selling Chain version names no key: both its folders are the
      // defaults, whatever the default version's key holds. An empty folder
      // gives the default; an empty version the default version.
      {"empty values count as missing",
       {{"Selling Chain", "Version", ""},
        {"Selling Chain\\3.2", "Dll Path", "E:\\Lib"},
        {"Selling Chain\\3.2", "App Path", "E:\\Backbone"},
        {"SC FormServer", "Version", "3.5"},
        {"SC FormServer\\3.5", "App Path", ""},
        {"SC DiagramServer", "Version", ""},
        {"SC DiagramServer\\3.1", "App Path", "E:\\Diagram"}},
       {"C:\\Trilogy\\Lib", "C:\\Trilogy\\SCBackbone", "C:\\Trilogy\\SCFormServer", "E:\\Diagram",
        "C:\\Trilogy\\engsvr", "C:\\Trilogy\\dududazudod"}},
      {"empty folders of the installed version count as missing",
       {{"Selling Chain", "Version", "3.2"},
        {"Selling Chain\\3.2", "Dll Path", ""},
        {"Selling Chain\\3.2", "App Path", ""}},
       defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Clean();
    for (const Value& v : c.values) {
      RegSetString(HKEY_LOCAL_MACHINE, std::string("Software\\Trilogy\\") + v.key, v.name, v.value);
    }
    const TrilogyFolderSet f = ReadTrilogyFolders();
    EXPECT_EQ((std::vector<std::string>{f.lib, f.scBackbone, f.scFormServer, f.scDiagramServer,
                                        f.engSvr, f.duDudazuDod}),
              c.folders);
    // The values that the check before the run reads in Unicode are the ones
    // these folders come from.
    for (const TrilogyFolderValue& value : TrilogyFolderValues()) {
      std::string read = value.keyPath.empty()
                             ? std::string()
                             : RegReadString(HKEY_LOCAL_MACHINE, value.keyPath, value.valueName, "");
      if (read.empty()) read = value.defaultFolder;
      EXPECT_EQ(DropTrailingBackslashes(read), f.*value.folder) << value.what;
    }
  }
}

}  // namespace

namespace {

// The folder set of a Lib folder: the standard folders otherwise, and the two
// derived from it as the runtime upgrade derives them.
TrilogyFolderSet WithLib(const std::string& lib) {
  return {lib, "C:\\Trilogy\\SCBackbone", "C:\\Trilogy\\SCFormServer",
          "C:\\Trilogy\\SCDiagramServer", DeriveTrilogyFolder(lib, "engsvr"),
          DeriveTrilogyFolder(lib, "dududazudod")};
}

// Which component folders the copy steps may use, and what a refusal leaves:
// one trace entry naming the value, and a failure of the run. Each folder is
// judged on its own, the two derived from the Lib folder too.
TEST(TrilogyFolderUsable, EachFolderIsCheckedOnItsOwnUnderTheValueItComesFrom) {
  const std::string package = "C:\\Trilogy Usable Test";
  ScopedInstallation installation(package, "");
  PackageDir = package;
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  const std::string windowsFolder = windows;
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
  const TrilogyFolderSet libInWindows = WithLib(windowsFolder);
  const TrilogyFolderSet libInSystem = WithLib(system);
  const TrilogyFolderSet libAtRoot = WithLib("C:\\");
  const TrilogyFolderSet relativeLib = WithLib("Runtime\\Lib");
  TrilogyFolderSet relativeBackbone = good;
  relativeBackbone.scBackbone = "SCBackbone";
  const std::string tail = "; its files are not copied";
  const std::string inWindows = "Runtime folder refused, the Windows folder or a folder below it: ";
  const Case cases[] = {
      {"standard folders", good, &TrilogyFolders.engSvr, ""},
      {"form server in the system folder", formInSystem, &TrilogyFolders.scFormServer,
       std::string("Runtime folder refused, the Windows folder or a folder below it: "
                   "SC FormServer App Path ") + system + tail},
      {"the others stay usable", formInSystem, &TrilogyFolders.scDiagramServer, ""},
      {"relative backbone", relativeBackbone, &TrilogyFolders.scBackbone,
       "Runtime folder refused, not an absolute path: Selling Chain App Path SCBackbone" + tail},
      // A Lib folder refused, and the folders derived from it as they come out.
      {"Lib folder the Windows folder", libInWindows, &TrilogyFolders.lib,
       inWindows + "Dll Path " + windowsFolder + tail},
      {"engsvr derived from the Windows folder lies beside it", libInWindows,
       &TrilogyFolders.engSvr, ""},
      {"dududazudod derived from the Windows folder lies beside it", libInWindows,
       &TrilogyFolders.duDudazuDod, ""},
      {"engsvr derived from the system folder lies in the Windows folder", libInSystem,
       &TrilogyFolders.engSvr,
       inWindows + "EngSvr folder derived from Dll Path " + libInSystem.engSvr + tail},
      {"dududazudod derived from a drive root is the root", libAtRoot, &TrilogyFolders.duDudazuDod,
       "Runtime folder refused, the root of a drive: DUDudazuDod folder derived from Dll Path "
       "C:\\" + tail},
      {"engsvr derived from a relative Lib folder", relativeLib, &TrilogyFolders.engSvr,
       "Runtime folder refused, not an absolute path: EngSvr folder derived from Dll Path "
       "Runtime\\engsvr" + tail},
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

// Asked beforehand of a set of folders read but not yet set, each folder gets
// the answer the copy step would get once the set is TrilogyFolders, and
// nothing is traced or recorded.
TEST(TrilogyFolderAccepted, AnswersAsTheCopyStepWouldWithoutTracing) {
  const std::string package = "C:\\Trilogy Accepted Test";
  ScopedInstallation installation(package, "");
  PackageDir = package;
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const TrilogyFolderSet good = {"C:\\Trilogy\\Lib", "C:\\Trilogy\\SCBackbone",
                                 "C:\\Trilogy\\SCFormServer", "C:\\Trilogy\\SCDiagramServer",
                                 "C:\\Trilogy\\engsvr", "C:\\Trilogy\\dududazudod"};
  std::vector<TrilogyFolderSet> sets(4, good);
  sets[1].scFormServer = system;
  sets[2].lib = "C:\\";
  sets[3].scBackbone = "SCBackbone";
  sets[3].engSvr = "engsvr";
  const std::string* members[] = {&TrilogyFolders.lib, &TrilogyFolders.scBackbone,
                                  &TrilogyFolders.scFormServer, &TrilogyFolders.scDiagramServer,
                                  &TrilogyFolders.engSvr, &TrilogyFolders.duDudazuDod};
  size_t refused = 0;
  for (size_t s = 0; s < sets.size(); ++s) {
    for (const std::string* member : members) {
      SCOPED_TRACE(testing::Message() << "set " << s << ", folder " << member - &TrilogyFolders.lib);
      ResetTrilogyFolders();
      ResetRunFailures();
      DeleteFileA((package + "\\qel_inst.trc").c_str());
      const bool accepted = TrilogyFolderAccepted(sets[s], member);
      EXPECT_FALSE(PathExists(package + "\\qel_inst.trc"));
      EXPECT_TRUE(RunFailures().empty());
      TrilogyFolders = sets[s];
      EXPECT_EQ(TrilogyFolderIn(sets[s], member), *member);
      EXPECT_EQ(accepted, TrilogyFolderUsable(member));
      if (!accepted) ++refused;
    }
  }
  EXPECT_GE(refused, 4u);
  ResetTrilogyFolders();
}

}  // namespace
