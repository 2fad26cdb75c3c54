// The zip library bindings: loading once per library from the program's own
// folder, the message for a missing entry point (stop icon), silence for a
// missing library, release at the end.
#include "archive/zip_binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/archive_support.h"
#include "tests/support/box_watcher.h"
#include "tests/support/test_env.h"

namespace {

TEST(ZipBindingTest, MissingLibraryIsSilentAndLeavesNoEntryPoint) {
  BoxWatcher watcher;
  {
    ScopedUnzipLibrary library("C:\\no such folder\\DUNZIP32.DLL");
    // The binding is made all the same. A failed load shows only in the null module and the null
    // entry point, which callers have to check for.
    EXPECT_EQ(DunzipLibrary().module, nullptr);
    EXPECT_EQ(DunzipEntryPoint(), nullptr);
  }
  watcher.Stop();
  EXPECT_TRUE(watcher.Boxes().empty());
  // The count must come back to zero after a failed load too, or the next binding would take the
  // library for one already loaded.
  EXPECT_EQ(DunzipLibrary().referenceCount, 0);
}

TEST(ZipBindingTest, LibraryIsLoadedOnceAndReleasedWithTheLastBinding) {
  std::string path = ArchiveLibFixture("recording");
  {
    ScopedUnzipLibrary first(path);
    HMODULE module = DunzipLibrary().module;
    ASSERT_NE(module, nullptr);
    EXPECT_NE(DunzipEntryPoint(), nullptr);
    {
      // A second binding of the same library only raises the count. The module stays the same, and
      // when this binding ends the count falls to 1, so nothing is unloaded.
      ZipLibraryBinding second(DunzipLibrary());
      EXPECT_EQ(DunzipLibrary().referenceCount, 2);
      EXPECT_EQ(DunzipLibrary().module, module);
    }
    EXPECT_NE(DunzipEntryPoint(), nullptr) << "still bound by the first";
    // GetModuleHandleA does not add a reference to the module, so asking here does not keep the
    // library loaded and the check after the block stays true to the facts.
    EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr);
  }
  EXPECT_EQ(DunzipLibrary().referenceCount, 0);
  EXPECT_EQ(DunzipEntryPoint(), nullptr);
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
}

TEST(ZipBindingTest, MissingEntryPointIsShownWithTheStopIcon) {
  if (!HaveDisplay()) GTEST_SKIP() << "message boxes need a display";
  std::string path = ArchiveLibFixture("no_entry");
  // The watcher must be running before the binding is made: a message box holds up the calling
  // thread until it is closed.
  BoxWatcher watcher;
  {
    ScopedUnzipLibrary library(path);
    // The library itself did load and stays loaded; only the address is missing. That is what sets
    // this case apart from a missing library, which shows no box.
    EXPECT_NE(DunzipLibrary().module, nullptr);
    EXPECT_EQ(DunzipEntryPoint(), nullptr);
  }
  watcher.Stop();
  std::vector<SeenBox> boxes = watcher.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Fail to get (dunzip) function address from (" + path +
                               ") dynamic link library.");
  EXPECT_TRUE(boxes[0].hasIcon);
}

TEST(ZipLibraryPath, IsTheProgramsFolderUnlessTheNameHoldsAFolder) {
  // A bare name gets the program's folder in front, and a name that already holds a folder is left
  // as it is.
  EXPECT_EQ(ZipLibraryPath("DUNZIP32.DLL"), BinDir() + "\\DUNZIP32.DLL");
  EXPECT_EQ(ZipLibraryPath("C:\\libs\\DUNZIP32.DLL"), "C:\\libs\\DUNZIP32.DLL");
}

// A library by a name of its own, copied from the planted one (which leaves
// <its path>.loaded when loaded) into the places of each case; the binding may
// only take the one in the program's folder.
TEST(ZipBindingTest, LibraryComesFromTheProgramsFolderOnly) {
  // Windows hands back a module that is already loaded under the same base name, so with the usual
  // name a copy loaded earlier could answer for the one being looked for.
  const std::string name = "QELPLANT.DLL";
  const std::string source = FixtureDir() + "\\planted\\DUNZIP32.DLL";
  const std::string root = "C:\\Zip Binding Places";
  const std::string current = root + "\\current";
  const std::string onPath = root + "\\on path";
  struct Case {
    const char* label;
    std::vector<std::string> folders;
    std::string loadedFrom;  // empty: nothing loaded
  };
  const std::vector<Case> cases = {
      {"current folder only", {current}, ""},
      {"PATH only", {onPath}, ""},
      {"program's folder too", {current, onPath, BinDir()}, BinDir()},
  };
  char savedCurrent[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, savedCurrent);
  const std::string savedPath = GetEnvironment("PATH");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The folders are made anew for each case, so that no copy of the library stays behind from
    // the one before.
    RemovePath(root);
    MakeFolders(current);
    MakeFolders(onPath);
    for (const std::string& folder : c.folders) {
      ASSERT_TRUE(CopyFileA(source.c_str(), (folder + "\\" + name).c_str(), FALSE)) << folder;
    }
    SetCurrentDirectoryA(current.c_str());
    // The table ends with the null entry. It is built anew for each case because the binding
    // writes the address it found into it.
    ZipEntryPoint entries[] = {{"dunzip", nullptr}, {nullptr, nullptr}};
    ZipLibrary library = {name.c_str(), entries, 0, nullptr};
    std::string loaded;
    {
      ScopedEnvironment path("PATH", onPath + ";" + savedPath);
      ZipLibraryBinding binding(library);
      if (library.module != nullptr) {
        char path[MAX_PATH] = {};
        // The path is asked for while the binding still holds the module, since the handle is of
        // no use after the block.
        GetModuleFileNameA(library.module, path, MAX_PATH);
        loaded = path;
      }
      EXPECT_EQ(entries[0].address != nullptr, !c.loadedFrom.empty());
    }
    // Windows does not remove a folder that is some process's current one, so this has to come
    // before root is removed.
    SetCurrentDirectoryA(savedCurrent);
    EXPECT_EQ(loaded, c.loadedFrom.empty() ? "" : c.loadedFrom + "\\" + name);
    // The marker file also gives away a library that was loaded from the wrong place and released
    // again, which the path noted above would not show.
    for (const std::string& folder : {current, onPath}) {
      EXPECT_FALSE(FileExists(folder + "\\" + name + ".loaded")) << folder;
    }
    // By now the binding is gone, and Windows would not delete a DLL still loaded. A copy left in
    // the program's folder would be found by the first two cases of the next run, where nothing
    // may load.
    for (const std::string& file : {name, name + ".loaded"}) DeleteFileA((BinDir() + "\\" + file).c_str());
  }
  RemovePath(root);
}

}  // namespace
