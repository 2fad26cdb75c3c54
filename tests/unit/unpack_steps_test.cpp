// The unpack steps called in-process with the real DUNZIP32.DLL, so that the
// work folders can be looked at before the run's clean-up removes them.
#include "archive/unpack_steps.h"

#include <gtest/gtest.h>

#include "app/install_run.h"
#include "archive/work_dirs.h"
#include "env/home_dir.h"
#include "tests/support/archive_support.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

const char kRoot[] = "C:\\Unpack Steps Test";

// Each test starts with an empty package folder and with no work root of its own. The fixture
// object, and installation_ with it, is destroyed only after TearDown, so the home folder is still
// there when CleanupWorkRoot runs.
class UnpackStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installation_.Make({"Package"}));
    // The steps look for their archives below PackageDir and the trace file is written there too,
    // so it is set before any step is called.
    PackageDir = installation_.At("Package");
    InstallArchiveSettings(true);
    library_.reset(new ScopedUnzipLibrary(BinDir() + "\\DUNZIP32.DLL"));
    ASSERT_NE(DunzipEntryPoint(), nullptr) << "no DUNZIP32.DLL in " << BinDir();
  }
  void TearDown() override {
    library_.reset();
    CleanupWorkRoot();
    InstallArchiveSettings(false);
  }
  // The two names can differ: a fixture can be put into the package under another file name. FALSE
  // lets the copy replace a file that is already there.
  void Add(const std::string& fixture, const std::string& name) {
    CopyFileA(ArchiveFixture(fixture).c_str(), (PackageDir + "\\" + name).c_str(), FALSE);
  }
  ScopedInstallation installation_{kRoot, "Home"};
  std::unique_ptr<ScopedUnzipLibrary> library_;
};

TEST_F(UnpackStepsTest, InstallArchiveAndItsFourNestedArchivesFillFiveFolders) {
  Add("install.zip", "install.zip");
  UnpackInstallArchives();
  EXPECT_EQ(InstallArchivePath, PackageDir + "\\install.zip");
  EXPECT_EQ(InstallWorkDir, WorkRoot + "\\qel00001.tmp");
  EXPECT_EQ(CfgExeArchivePath, InstallWorkDir + "\\cfgapp.zip");
  EXPECT_EQ(BitmapArchivePath, InstallWorkDir + "\\tesmarq.zip");
  const struct {
    const std::string* folder;
    const char* payload;
  } nested[] = {{&CfgExeWorkDir, "cfgapp"}, {&PlstadmnWorkDir, "plstadmn"}, {&HelpWorkDir, "help"},
                {&BitmapWorkDir, "tesmarq"}};
  // The install archive itself took number 1, so the nested folders go from qel00002.tmp to
  // qel00005.tmp. The rows of nested stand in the order in which the step asks for the folders;
  // swapping two of them would make the names differ.
  int n = 2;
  for (const auto& c : nested) {
    char name[16];
    snprintf(name, sizeof(name), "qel%05x.tmp", n++);
    EXPECT_EQ(*c.folder, WorkRoot + "\\" + name);
    EXPECT_EQ(ListFolder(*c.folder), std::vector<std::string>{std::string(c.payload) + "_payload.txt"});
    EXPECT_EQ(ReadFileBytes(*c.folder + "\\" + c.payload + "_payload.txt"),
              std::string("payload of ") + c.payload + ".zip\r\n");
  }
  // Four nested archives and install_note.txt. Unpacking the nested archives leaves them where
  // they are and adds nothing beside them.
  EXPECT_EQ(ListFolder(InstallWorkDir).size(), 5u);
}

TEST_F(UnpackStepsTest, MissingArchiveLeavesItsCreatedFolderEmptyAndSaysSo) {
  UnpackModelArchive();
  EXPECT_EQ(ModelArchivePath, PackageDir + "\\model.zip");
  // The checks below use this name as a path, so they mean something only when it is not empty.
  ASSERT_FALSE(ModelWorkDir.empty());
  EXPECT_TRUE(FolderExists(ModelWorkDir));
  EXPECT_TRUE(ListFolder(ModelWorkDir).empty());
  std::string trace = ReadFileBytes(PackageDir + "\\qel_inst.trc");
  EXPECT_NE(trace.find("Could not unzip: " + ModelArchivePath + " to " + ModelWorkDir + "\r\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("Unzip Successful"), std::string::npos);
}

TEST_F(UnpackStepsTest, PriceListCandidatesAndTheLastOneTried) {
  // With neither file there, the path keeps the last name tried, plist_da.zip. With only that file
  // there it is the one unpacked, and once plist_data.zip is there too, the longer name is taken,
  // so it is tried first.
  UnpackPriceListArchive();
  EXPECT_EQ(PriceListArchivePath, PackageDir + "\\plist_da.zip");
  EXPECT_TRUE(FolderExists(PriceListWorkDir));
  Add("plist_data.zip", "plist_da.zip");
  UnpackPriceListArchive();
  EXPECT_EQ(PriceListArchivePath, PackageDir + "\\plist_da.zip");
  EXPECT_EQ(ListFolder(PriceListWorkDir), std::vector<std::string>{"plist_data_payload.txt"});
  Add("plist_data.zip", "plist_data.zip");
  UnpackPriceListArchive();
  EXPECT_EQ(PriceListArchivePath, PackageDir + "\\plist_data.zip");
}

TEST_F(UnpackStepsTest, WorkFolderThatCannotBeMadeSkipsTheRestOfTheStepSilently) {
  Add("install.zip", "install.zip");
  // The work root's parent is a file: no folder can be made below it.
  MakeFolders(GetHomeDir("\\Temp"));
  WriteFileBytes(GetHomeDir("\\Temp\\unit_tests"), "in the way");
  UnpackInstallArchives();
  UnpackRuntimeArchives();
  // install.zip is in the package, yet its path stays empty: the step gives up at the folder,
  // before it notes the archive. Without that folder the nested archives have no place to come
  // from, so their paths and folders stay empty as well.
  EXPECT_TRUE(InstallArchivePath.empty());
  EXPECT_TRUE(CfgExeArchivePath.empty());
  EXPECT_TRUE(CfgExeWorkDir.empty());
  EXPECT_TRUE(EngsvrArchivePath.empty());
  EXPECT_FALSE(FileExists(PackageDir + "\\qel_inst.trc"));
  DeleteFileA(GetHomeDir("\\Temp\\unit_tests").c_str());
}

}  // namespace
