// Folder values from outside: trailing backslashes, and which folders may be an
// installation's, checked against the real Windows and system folders of the
// Wine prefix in their long and short forms.
#include "env/folder_values.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_env.h"

namespace {

// The end of the text decides: "C:\Trilogy\Lib" with three backslashes behind it loses all three,
// and a forward slash at the end goes as well. A root keeps exactly one, so "C:\\" becomes "C:\"
// and two bare backslashes become one; without it "C:\" would turn into "C:", which names the
// current folder of that drive. An empty value stays empty.
TEST(DropTrailingBackslashes, FolderValuesCarryNoneButRootsKeepTheirs) {
  struct Case {
    std::string folder;
    std::string dropped;
  } const cases[] = {
      {"C:\\Trilogy\\Lib\\", "C:\\Trilogy\\Lib"},
      {"C:\\Trilogy\\Lib\\\\\\", "C:\\Trilogy\\Lib"},
      {"C:\\Trilogy\\Lib/", "C:\\Trilogy\\Lib"},
      {"C:\\Trilogy\\Lib", "C:\\Trilogy\\Lib"},
      {"\\\\server\\share\\Lib\\", "\\\\server\\share\\Lib"},
      {"C:\\", "C:\\"},
      {"C:\\\\", "C:\\"},
      {"C:", "C:"},
      {"\\", "\\"},
      {"\\\\", "\\"},
      {"Lib\\", "Lib"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DropTrailingBackslashes(c.folder), c.dropped) << c.folder;
}

// The checks need folders that really exist, because Windows hands out short names for existing
// files and folders alone. The fixture therefore builds one folder inside the Windows folder and
// one outside it, and keeps the long and the short spelling of the first.
class InstallationFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_ = Query(GetWindowsDirectoryA);
    system_ = Query(GetSystemDirectoryA);
    // A folder with a long name below the Windows folder, for its short form.
    longBelow_ = windows_ + "\\Qel Folder Check Test";
    // Making "inner" also makes longBelow_ above it, and this has to come before the short form is
    // asked for.
    MakeFolders(longBelow_ + "\\inner");
    char shortForm[MAX_PATH] = {};
    GetShortPathNameA(longBelow_.c_str(), shortForm, MAX_PATH);
    shortBelow_ = shortForm;
    // The last name here contains "Windows" but the folder lies outside the Windows folder, so it
    // must be accepted: the check may not go by the word.
    MakeFolders("C:\\Qel Folder Check Test\\Windows Lib");
  }
  void TearDown() override {
    // This folder stands in the real Windows folder of the prefix, so it must not outlive the
    // test.
    RemovePath(longBelow_);
    RemovePath("C:\\Qel Folder Check Test");
  }
  // Both Windows calls share this signature and calling convention, so one helper serves them. The
  // buffer starts zeroed and the result ends at the first NUL.
  static std::string Query(UINT(WINAPI* query)(LPSTR, UINT)) {
    char folder[MAX_PATH] = {};
    query(folder, MAX_PATH);
    return folder;
  }
  static std::string Upper(std::string text) {
    // toupper takes values of unsigned char; a negative char passed directly would be undefined
    // behaviour.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
  }
  std::string windows_, system_, longBelow_, shortBelow_;
};

TEST_F(InstallationFolderTest, DriveRootsWindowsFoldersAndRelativePathsAreRefused) {
  // If the file system gave no short names, the rows built from shortBelow_ would only repeat the
  // long form and prove nothing.
  ASSERT_NE(shortBelow_, longBelow_) << "no short form";
  // With "C:\windows" this is "C:", while substr(3) in the table gives "windows", so that the row
  // through ".." leads back to the Windows folder by a detour.
  const std::string drive = windows_.substr(0, 2);
  struct Case {
    std::string folder;
    FolderCheck check;
  } const cases[] = {
      {"C:\\Trilogy\\Lib", FolderCheck::kAccepted},
      {"D:\\Apps\\Selling Chain\\Lib", FolderCheck::kAccepted},
      {"C:\\Qel Folder Check Test\\Windows Lib", FolderCheck::kAccepted},
      {"\\\\server\\share\\Lib", FolderCheck::kAccepted},
      // A name that begins like the Windows folder's is not below it.
      {windows_ + "x\\Lib", FolderCheck::kAccepted},
      {"C:\\", FolderCheck::kDriveRoot},
      {"z:/", FolderCheck::kDriveRoot},
      {"C:\\Trilogy\\..", FolderCheck::kDriveRoot},
      {"\\\\server\\share", FolderCheck::kDriveRoot},
      {windows_, FolderCheck::kWindowsFolder},
      {Upper(windows_), FolderCheck::kWindowsFolder},
      {system_, FolderCheck::kWindowsFolder},
      {Upper(system_) + "\\Trilogy\\Lib", FolderCheck::kWindowsFolder},
      {drive + "\\windows\\syswow64", FolderCheck::kWindowsFolder},
      {windows_ + "\\Temp", FolderCheck::kWindowsFolder},
      {windows_ + "/system32", FolderCheck::kWindowsFolder},
      {"C:\\Trilogy\\..\\" + windows_.substr(3) + "\\Lib", FolderCheck::kWindowsFolder},
      {longBelow_, FolderCheck::kWindowsFolder},
      {shortBelow_ + "\\inner", FolderCheck::kWindowsFolder},
      // Not there yet: the part that exists is compared in its forms.
      {shortBelow_ + "\\not yet\\Lib", FolderCheck::kWindowsFolder},
      {"Trilogy\\Lib", FolderCheck::kNotAbsolute},
      {"..\\Lib", FolderCheck::kNotAbsolute},
      {"\\Trilogy\\Lib", FolderCheck::kNotAbsolute},
      {"C:Trilogy\\Lib", FolderCheck::kNotAbsolute},
      {"\\\\?\\C:\\Trilogy\\Lib", FolderCheck::kNotAbsolute},
      {"\\\\.\\C:\\Trilogy\\Lib", FolderCheck::kNotAbsolute},
      {"\\\\server", FolderCheck::kNotAbsolute},
      {"", FolderCheck::kNotAbsolute},
  };
  // The enum values are compared as int so that a failure prints plain numbers next to the folder.
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(CheckInstallationFolder(c.folder)), static_cast<int>(c.check))
        << c.folder;
  }
  // An accepted folder has no text. The refusal text is a phrase without capital or full stop,
  // because it is set into the middle of a longer message.
  EXPECT_EQ(FolderCheckText(FolderCheck::kAccepted), "");
  EXPECT_EQ(FolderCheckText(FolderCheck::kWindowsFolder), "the Windows folder or a folder below it");
}

}  // namespace
