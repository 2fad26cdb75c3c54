#include "deploy/bookkeeping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/scoped_handles.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"
#include "tests/support/deploy_support.h"
#include "tests/support/held_file.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"

namespace {

const char kRoot[] = "C:\\Bookkeeping Test";
const char kHome[] = "C:\\Bookkeeping Test\\Qel Home";
const char kIData[] = "Software\\QelConfigurator\\Model_Svr\\I_Data";
// 107,008 bytes last written at 2011-07-02 15:32:49 UTC.
const size_t kStampSize = 107008;
const unsigned kStampTime = 1309620769;
// Eight hex digits of size followed by eight of time: 107008 is 0001A200 and 1309620769 is
// 4E0F3A21.
const char kStamp[] = "0001A2004E0F3A21";

class BookkeepingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installation_.Make({"Qel Home\\install", "Qel Home\\bin"}));
    ASSERT_TRUE(WriteFileWithTime(deployed_, kStampSize, kStampTime));
  }
  static std::string TagFile() { return std::string(kRoot) + "\\package.tag"; }
  static std::string LocalTags() { return std::string(kHome) + "\\install\\LocalTag.dat"; }
  static std::string LocalTag(const std::string& section, const std::string& key) {
    char value[64] = {};
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", value, sizeof(value),
                             LocalTags().c_str());
    return value;
  }
  static std::string Value(const std::string& name, const char* key = kIData) {
    // Asks for existence first, because an empty string is a valid stored value and must not look
    // like a missing one.
    if (!RegValueExists(HKEY_LOCAL_MACHINE, key, name)) return "<none>";
    return RegGetString(HKEY_LOCAL_MACHINE, key, name);
  }
  ScopedInstallation installation_{kRoot};
  std::string deployed_ = std::string(kHome) + "\\bin\\cfgapp.exe";
};

TEST_F(BookkeepingTest, StampIsSizeAndUnixTimeInUpperCaseHex) {
  EXPECT_EQ(MakeFileStamp(deployed_), kStamp);
  const std::string small = std::string(kRoot) + "\\small.bin";
  // Small numbers show the zero padding: 10 becomes 0000000A and 0x5A becomes 0000005A.
  ASSERT_TRUE(WriteFileWithTime(small, 10, 0x5A));
  EXPECT_EQ(MakeFileStamp(small), "0000000A0000005A");
  // A file that cannot be found gives an empty stamp, not sixteen zeros.
  EXPECT_EQ(MakeFileStamp(std::string(kRoot) + "\\missing.bin"), "");
  EXPECT_EQ(MakeFileStamp(""), "");
}

TEST_F(BookkeepingTest, TagLinesMatchOnTheUpperCasedKeyBeforeTheFirstEquals) {
  struct Case {
    const char* tagFile;
    const char* item;
    const char* stored;  // registry data for a call without a deployed file
  };
  const std::vector<Case> cases = {
      {"i|Cfgapp.Zip=2.1a\r\n", "cfgapp.zip", "2.1A"},
      {"I|X=1\r\nI|X=2\r\n", "X", "1"},        // only the first line counts
      {"I|X\r\n", "x", ""},                     // no "=": an empty tag value
      {"I|X=1=2\r\n", "X", "1"},                // up to the second "="
      {"I|X= 1 \r\n", "X", " 1 "},              // blanks after "=" are kept
      {"I |X=1\r\n", "X", "<none>"},            // blanks before "=" keep it apart
      {"I| X=1\r\n", "X", "<none>"},
      {"I|X =1\r\n", "X", "<none>"},
      {"D|X=1\r\n", "X", "<none>"},             // another category
      {"I|XY=1\r\nI|X=2", "X", "2"},            // last line without a line end
      {"", "X", "<none>"},
  };
  for (const Case& c : cases) {
    // Both leftovers of the previous case have to go: its registry value, and the remembered
    // lines, which would otherwise answer in place of the new tag file.
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator\\Model_Svr");
    ResetTagLines();
    WriteFileBytes(TagFile(), c.tagFile);
    // The empty path stands for no deployed file, so the stored data is the tag alone, without
    // hyphen or stamp. The first case finds "i|Cfgapp.Zip=2.1a" for "cfgapp.zip" and stores
    // "2.1A".
    RecordDeployedFile('I', c.item, "", TagFile());
    EXPECT_EQ(Value(c.item), c.stored) << c.tagFile;
  }
  EXPECT_FALSE(FileExists(LocalTags())) << "no deployed file, no LocalTag.dat entry";
}

TEST_F(BookkeepingTest, DeployedFileAddsItsStampToRegistryAndLocalTag) {
  WriteFileBytes(TagFile(), "i|Cfgapp.Zip=2.1a\r\nD|QelData.ini=9\r\n");
  RecordDeployedFile('I', "cfgapp.zip", deployed_, TagFile());
  // The registry joins tag and stamp with a hyphen, giving 2.1A-0001A2004E0F3A21, while
  // LocalTag.dat gets only the stamp.
  EXPECT_EQ(Value("cfgapp.zip"), std::string("2.1A-") + kStamp);
  EXPECT_EQ(LocalTag("I_Data", "cfgapp.zip"), kStamp);
  // The value name is the item as passed, the section the category's.
  RecordDeployedFile('D', "QELDATA.ini", deployed_, TagFile());
  EXPECT_EQ(Value("QELDATA.ini", "Software\\QelConfigurator\\Model_Svr\\D_Data"),
            std::string("9-") + kStamp);
  EXPECT_EQ(LocalTag("D_Data", "QELDATA.ini"), kStamp);
}

TEST_F(BookkeepingTest, MissingDeployedFileGivesAnEmptyStamp) {
  WriteFileBytes(TagFile(), "I|X\r\nI|Y=3\r\n");
  RecordDeployedFile('I', "X", std::string(kHome) + "\\bin\\gone.dll", TagFile());
  RecordDeployedFile('I', "Y", std::string(kHome) + "\\bin\\gone.dll", TagFile());
  // An empty tag, the hyphen and an empty stamp leave just "-". The hyphen appears because a path
  // was passed, even though no file is there.
  EXPECT_EQ(Value("X"), "-");
  EXPECT_EQ(Value("Y"), "3-");
  EXPECT_EQ(LocalTag("I_Data", "Y"), "");
}

TEST_F(BookkeepingTest, TagFileIsReadOnceButLookedForAgainWhileMissing) {
  // With no tag file there are no lines to remember, so the next call must look for the file
  // again.
  RecordDeployedFile('I', "A", "", TagFile());  // no tag file yet
  EXPECT_EQ(Value("A"), "<none>");
  WriteFileBytes(TagFile(), "I|A=1\r\nI|B=1\r\n");
  RecordDeployedFile('I', "A", "", TagFile());
  EXPECT_EQ(Value("A"), "1");
  // The lines are kept without their line ends.
  EXPECT_EQ(TagLines, (std::vector<std::string>{"I|A=1", "I|B=1"}));
  // Once read, later changes of the file are not seen.
  WriteFileBytes(TagFile(), "I|A=2\r\nI|B=2\r\n");
  RecordDeployedFile('I', "B", "", TagFile());
  EXPECT_EQ(Value("B"), "1");
}

TEST_F(BookkeepingTest, WriteDeploymentTagWithoutFileLeavesLocalTagAlone) {
  // The old entry is planted so that either an overwrite or a removal would show.
  WriteFileBytes(LocalTags(), "[P_Data]\r\nplist.zip=OLD\r\n");
  WriteDeploymentTag("P_Data", "plist.zip", "", "4.0");
  EXPECT_EQ(Value("plist.zip", "Software\\QelConfigurator\\Model_Svr\\P_Data"), "4.0");
  EXPECT_EQ(ReadFileBytes(LocalTags()), "[P_Data]\r\nplist.zip=OLD\r\n");
}

TEST_F(BookkeepingTest, LocalTagIsReplacedWholeNeverRewrittenInPlace) {
  const std::string earlier =
      "[I_Data]\r\nold.exe=0000000100000001\r\n"
      "[D_Data]\r\n; kept by hand\r\nQELDATA.ini = 0000000200000002\r\n"
      "\r\n"
      "[U_Data]\r\nengine.ocx=0000000300000003\r\n";
  ASSERT_TRUE(WriteFileBytes(LocalTags(), earlier));
  ResetRunFailures();
  // A second name of the earlier file: a file rewritten in place shows the new
  // bytes under it too, one replaced by a new file keeps the earlier bytes.
  const std::string earlierFile = std::string(kRoot) + "\\earlier LocalTag.dat";
  ASSERT_TRUE(CreateHardLinkA(earlierFile.c_str(), LocalTags().c_str(), nullptr));
  WriteFileBytes(TagFile(), "I|cfgapp.zip=1\r\nD|qeldata.ini=2\r\n");
  RecordDeployedFile('I', "cfgapp.zip", deployed_, TagFile());
  RecordDeployedFile('D', "qeldata.ini", deployed_, TagFile());

  EXPECT_TRUE(RunFailures().empty()) << RunFailures()[0];
  EXPECT_EQ(ReadFileBytes(earlierFile), earlier);
  EXPECT_EQ(ReadFileBytes(LocalTags()),
            std::string("[I_Data]\r\nold.exe=0000000100000001\r\ncfgapp.zip=") + kStamp +
                "\r\n[D_Data]\r\n; kept by hand\r\nQELDATA.ini=" + kStamp +
                "\r\n\r\n[U_Data]\r\nengine.ocx=0000000300000003\r\n");
  EXPECT_EQ(ListFolder(std::string(kHome) + "\\install"), std::vector<std::string>{"LocalTag.dat"})
      << "no temporary file is left beside it";
}

TEST_F(BookkeepingTest, RecordThatCannotBeWrittenIsTracedAndFailsTheRun) {
  PackageDir = kRoot;
  const std::string install = std::string(kHome) + "\\install";
  const char kModelKey[] = "Software\\QelConfigurator\\Model_Svr";
  enum class Blocked { kNothing, kLocalTag, kNoInstallFolder, kHeld, kUtf16, kRegistry };
  struct Case {
    const char* what;
    Blocked blocked;
  };
  const Case cases[] = {
      {"both writes succeed", Blocked::kNothing},
      {"LocalTag.dat's folder is a read-only file", Blocked::kLocalTag},
      {"there is no install folder, and none is made", Blocked::kNoInstallFolder},
      {"LocalTag.dat is held by another program", Blocked::kHeld},
      {"LocalTag.dat is in UTF-16, which is not written here", Blocked::kUtf16},
      {"the section key cannot be made below a volatile key", Blocked::kRegistry},
  };
  const std::string utf16("\xFF\xFE[\0I\0_\0D\0a\0t\0a\0]\0\r\0\n\0", 22);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kModelKey);
    SetFileAttributesA(install.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemovePath(install);
    MakeFolders(install);
    ResetTagLines();
    ResetRunFailures();
    WriteFileBytes(TagFile(), "I|cfgapp.zip=7\r\n");
    WriteTrace("start", true);
    std::string where;
    const std::string localTags = GetHomeDir("\\install\\") + "LocalTag.dat";
    ScopedHandle holder;
    std::string before;  // LocalTag.dat as it stands before the record
    if (c.blocked == Blocked::kLocalTag) {
      RemovePath(install);
      WriteFileBytes(install, "not a folder");
      SetFileAttributesA(install.c_str(), FILE_ATTRIBUTE_READONLY);
      where = localTags;
    } else if (c.blocked == Blocked::kNoInstallFolder) {
      RemovePath(install);
      where = localTags;
    } else if (c.blocked == Blocked::kHeld) {
      before = "[I_Data]\r\nold.exe=0000000100000001\r\n";
      WriteFileBytes(LocalTags(), before);
      holder = HoldFile(LocalTags());
      ASSERT_TRUE(holder.valid());
      where = localTags;
    } else if (c.blocked == Blocked::kUtf16) {
      before = utf16;
      WriteFileBytes(LocalTags(), before);
      where = localTags;
    } else if (c.blocked == Blocked::kRegistry) {
      // A key below a volatile one must be volatile too; the bookkeeping's keys
      // are not, so I_Data cannot be made.
      ScopedRegKey key;
      ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kModelKey, 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, key.receive(), nullptr),
                ERROR_SUCCESS);
      where = std::string("HKEY_LOCAL_MACHINE\\") + kModelKey + "\\I_Data";
    }

    RecordDeployedFile('I', "cfgapp.zip", deployed_, TagFile());
    holder.reset();

    std::vector<std::string> trace = {"start"};
    std::vector<std::string> failures;
    if (!where.empty()) {
      trace.push_back("Could not write deployment tag cfgapp.zip to " + where);
      failures.push_back("could not write deployment tag cfgapp.zip to " + where);
    }
    EXPECT_EQ(SplitTraceEntries(ReadFileBytes(TracePath())), trace);
    EXPECT_EQ(RunFailures(), failures);
    // The other record is written all the same; a LocalTag.dat that could not
    // be written is as it was, with nothing left beside it.
    if (c.blocked == Blocked::kNothing || c.blocked == Blocked::kRegistry) {
      EXPECT_EQ(LocalTag("I_Data", "cfgapp.zip"), kStamp);
    } else if (c.blocked == Blocked::kNoInstallFolder) {
      EXPECT_FALSE(PathExists(install));
    } else if (c.blocked != Blocked::kLocalTag) {
      EXPECT_EQ(ReadFileBytes(LocalTags()), before);
      EXPECT_EQ(ListFolder(install), std::vector<std::string>{"LocalTag.dat"});
    }
    if (c.blocked != Blocked::kRegistry) {
      EXPECT_EQ(Value("cfgapp.zip"), std::string("7-") + kStamp);
    }
  }
  SetFileAttributesA(install.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
