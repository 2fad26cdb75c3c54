// What the check before the run counts: the room a file takes below a folder
// (with a temporary name beside it), by how much a folder goes beyond the
// program's paths, and which files a package writes below the home folder and
// below each Trilogy folder, from its archives' member names.
#include "app/path_checks.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "env/package_paths.h"
#include "framework/app_framework.h"
#include "framework/strings.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

TEST(PathRoom, AFileTakesItsPathOrATemporaryNameBesideIt) {
  const struct {
    const char* relative;
    size_t room;
  } cases[] = {
      {"a.txt", 24},                                   // a temporary name is longer
      {"", 24},                                        // a file of any name
      {"forms\\order.frm", 6 + 24},
      {"a name of thirty characters.xx", 30},          // longer than a temporary name
      {"sub\\a name of thirty characters.xx", 4 + 30},
      {"Temp\\qel_inst\\0000abcd\\qel00001.tmp\\", 36 + 24},
  };
  for (const auto& c : cases) EXPECT_EQ(RoomBelow(c.relative), c.room) << c.relative;

  // 259 characters in all: a folder of 234 leaves room for a file beside it.
  EXPECT_EQ(PathExcess(234, "a.txt"), 0u);
  EXPECT_EQ(PathExcess(235, "a.txt"), 1u);
  EXPECT_EQ(PathExcess(200, "Temp\\qel_inst\\0000abcd\\qel00001.tmp\\"), 2u);
  EXPECT_EQ(PathExcess(0, std::string(300, 'x')), 42u);

  EXPECT_EQ(DeepestBelow({}), "");
  EXPECT_EQ(DeepestBelow({"a.txt", "sub\\b.txt", "bin\\", "sub\\c.txt"}), "sub\\b.txt");
}

class PackageFiles : public ::testing::Test {
 protected:
  void SetUp() override { installation_.UsePackageFolder(); }
  void Add(const std::string& fixture, const std::string& name) {
    ASSERT_TRUE(CopyFileA((FixtureDir() + "\\" + fixture).c_str(), (PackageDir + "\\" + name).c_str(),
                          FALSE));
  }
  ScopedInstallation installation_{"C:\\Path Checks Test"};
};

bool Has(const std::vector<std::string>& files, const std::string& file) {
  return std::find(files.begin(), files.end(), file) != files.end();
}

TEST_F(PackageFiles, BelowTheHomeFolderTheWorkFoldersAndWhereTheArchivesGo) {
  Add("components\\qel_data.zip", "qel_data.zip");          // rates.dat ... forms/order.frm
  Add("components\\model.zip", "model.zip");                // PX.ZIP, QRS0.ZIP, QRS.ZIP, QRS3.ZIP
  Add("deploy\\install_locked.zip", "install.zip");         // QEL.MDB, amqclchl.tab
  WriteFileBytes(PackageDir + "\\support.zip", "no zip archive");  // cannot be read
  const std::string work = Format("Temp\\%s\\%08lx\\qel00001.tmp\\", ProgramBaseName().c_str(),
                                  static_cast<unsigned long>(GetCurrentProcessId()));
  const std::vector<std::string> files = HomeFilesOfPackage();
  for (const std::string& file :
       {work, work + "forms\\order.frm", work + "QRS.ZIP", work + "QEL.MDB",
        std::string("bin\\forms\\order.frm"), std::string("bin\\rates.dat"), std::string("bin\\QEL.MDB"),
        std::string("bin\\amqclchl.tab"), std::string("config\\QRS\\"), std::string("config\\PX\\"),
        std::string("data\\ref\\template\\plist.zip"), std::string("install\\LocalTag.dat")}) {
    EXPECT_TRUE(Has(files, file)) << file;
  }
  // Model archives go into their folders, not into bin; the install archive's
  // entries only where a row copies them.
  EXPECT_FALSE(Has(files, "bin\\QRS.ZIP"));
  // The deepest: a file in the work folder's sub-folder.
  EXPECT_EQ(RoomBelow(DeepestBelow(files)), work.size() + 6 + kTemporaryNameRoom) << DeepestBelow(files);
}

TEST_F(PackageFiles, BelowEachTrilogyFolderTheMembersOfItsArchives) {
  Add("components\\support.zip", "support.zip");  // scsupport.dll, trilogy.cfg
  Add("archive\\lib.zip", "lib.zip");              // lib_payload.txt
  Add("archive\\engsvr.zip", "engsvr.zip");        // engsvr_payload.txt
  EXPECT_EQ(TrilogyFilesOfPackage(&TrilogyFolders.lib),
            (std::vector<std::string>{"scsupport.dll", "trilogy.cfg", "lib_payload.txt"}));
  EXPECT_EQ(TrilogyFilesOfPackage(&TrilogyFolders.engSvr),
            std::vector<std::string>{"engsvr_payload.txt"});
  EXPECT_TRUE(TrilogyFilesOfPackage(&TrilogyFolders.scFormServer).empty());
}

}  // namespace
