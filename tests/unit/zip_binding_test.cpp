// The zip library bindings: loading once per library, the message for a missing
// entry point (stop icon), silence for a missing library, release at the end.
#include "archive/zip_binding.h"

#include <gtest/gtest.h>

#include "tests/support/archive_support.h"
#include "tests/support/box_watcher.h"
#include "tests/support/test_env.h"

namespace {

TEST(ZipBindingTest, MissingLibraryIsSilentAndLeavesNoEntryPoint) {
  BoxWatcher watcher;
  {
    ScopedUnzipLibrary library("C:\\no such folder\\DUNZIP32.DLL");
    EXPECT_EQ(DunzipLibrary().module, nullptr);
    EXPECT_EQ(DunzipEntryPoint(), nullptr);
  }
  watcher.Stop();
  EXPECT_TRUE(watcher.Boxes().empty());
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
      ZipLibraryBinding second(DunzipLibrary());
      EXPECT_EQ(DunzipLibrary().referenceCount, 2);
      EXPECT_EQ(DunzipLibrary().module, module);
    }
    EXPECT_NE(DunzipEntryPoint(), nullptr) << "still bound by the first";
    EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr);
  }
  EXPECT_EQ(DunzipLibrary().referenceCount, 0);
  EXPECT_EQ(DunzipEntryPoint(), nullptr);
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
}

TEST(ZipBindingTest, MissingEntryPointIsShownWithTheStopIcon) {
  if (!HaveDisplay()) GTEST_SKIP() << "message boxes need a display";
  std::string path = ArchiveLibFixture("no_entry");
  BoxWatcher watcher;
  {
    ScopedUnzipLibrary library(path);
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

}  // namespace
