// Model folders: which folder a model archive's name goes to, the list of
// obsolete folders, and the property their deletion relies on.
#include "archive/model_dirs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "env/home_dir.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

class ModelDirsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = GetHomeDir("\\config");
    ASSERT_FALSE(GetHomeDir().empty());
  }
  ScopedInstallation installation_{"C:\\Model Dirs Test"};
  std::string config_;
};

// Which row a name finds is the package contract's rule (tested natively);
// here, the folder it gives below this installation's config folder.
TEST_F(ModelDirsTest, ArchiveNameMapsToItsFolderBelowConfig) {
  EXPECT_EQ(GetConfigDir(), GetHomeDir() + "\\config");
  EXPECT_EQ(GetModelDirForArchive("Qrs9.Zip"), config_ + "\\QRS");
  EXPECT_EQ(GetModelDirForArchive("GARNET_HD2.zip"), config_ + "\\GARNET_HD");
  // A name that finds no row gives no folder, not the config folder itself.
  EXPECT_EQ(GetModelDirForArchive("QRS0.ZIP"), "");
  EXPECT_EQ(GetModelDirForArchive(""), "");
}

TEST_F(ModelDirsTest, ObsoleteListHasEveryObsoleteFolderBelowConfigAndNoCurrentOne) {
  std::vector<std::string> folders = {"left over", "from before"};
  ListObsoleteModelDirs(folders);
  ASSERT_EQ(folders.size(), 35u);
  std::set<std::string> current;
  for (const ModelDirRow& row : ModelDirTable) {
    current.insert(config_ + "\\" + row.folder);
    // Every current archive finds its own folder, so none is deployed into an
    // obsolete one.
    EXPECT_EQ(GetModelDirForArchive(row.archive), config_ + "\\" + row.folder) << row.archive;
  }
  EXPECT_EQ(current.size(), 22u);
  for (size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(folders[i], config_ + "\\" + ObsoleteModelDirTable[i].folder);
    EXPECT_EQ(current.count(folders[i]), 0u) << folders[i] << " is a current model folder";
  }
  EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()).size(), 35u);
}

}  // namespace
