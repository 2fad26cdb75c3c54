// An extraction over an installed tree, ended from outside at many moments.
// extract_child.exe extracts a package of 3,000 members (zip -P, see
// fixtures/zip/many) through DUNZIP32.DLL, member by member as the installer
// calls it, into a folder that holds older versions of most of the same names,
// and is ended by TerminateProcess at points spread over the whole archive.
// After every end each name holds its old bytes or its new bytes, whole; no
// name is missing, and besides the names of the tree there are only the
// library's own temporary names ("~dz" + 16 hexadecimal digits + ".tmp").
#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

namespace {

const char kRoot[] = "C:\\Interrupted Extraction";
constexpr DWORD kKilled = 77;
constexpr int kKills = 16;

// The members' new bytes, by path below the destination ('\').
void ReadTree(const std::string& root, const std::string& prefix, std::map<std::string, std::string>* files) {
  for (const std::string& name : ListFolder(root)) {
    const std::string path = root + "\\" + name;
    if (FolderExists(path)) {
      ReadTree(path, prefix + name + "\\", files);
    } else {
      (*files)[prefix + name] = ReadFileBytes(path);
    }
  }
}

// "~dz", 16 lower-case hexadecimal digits, ".tmp": the library's temporary names.
bool IsLibraryTempName(const std::string& name) {
  if (name.size() != 23 || name.compare(0, 3, "~dz") != 0 || name.compare(19, 4, ".tmp") != 0) return false;
  for (size_t i = 3; i < 19; ++i)
    if (!isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'a' || name[i] > 'f')) return false;
  return true;
}

// The tree as it stands: file paths with their bytes, folder paths (ending '\').
struct Found {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
};

void Walk(const std::string& root, const std::string& prefix, Found* found) {
  for (const std::string& name : ListFolder(root)) {
    const std::string path = root + "\\" + name;
    if (FolderExists(path)) {
      found->folders.insert(prefix + name + "\\");
      Walk(path, prefix + name + "\\", found);
    } else {
      found->files[prefix + name] = ReadFileBytes(path);
    }
  }
}

class InterruptedExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    ReadTree(FixtureDir() + "\\zip\\many\\src", "", &newBytes_);
    ASSERT_EQ(newBytes_.size(), 3000u);
    // Most members have an older version in the folder, some of them read-only;
    // some are new to it; a few files of the folder are no member at all.
    int i = 0;
    for (const auto& member : newBytes_) {
      ++i;
      if (i % 25 == 7) continue;
      oldBytes_[member.first] = "old " + member.first + "\n" + std::string(100 + (i * 131) % 9000, 'o');
      if (i % 7 == 3) readOnly_.insert(member.first);
    }
    for (int k = 0; k < 20; ++k) oldBytes_["kept\\note_" + std::to_string(k) + ".txt"] = "not in the package";
    RemovePath(kRoot);
    ASSERT_TRUE(MakeFolders(kRoot));
  }
  void TearDown() override { RemovePath(kRoot); }

  // The destination as the installed tree holds it before the upgrade.
  void LayOutOldTree(const std::string& destination) {
    ASSERT_TRUE(RemovePath(destination));
    for (const char* folder : {"dir0", "dir1", "dir2", "dir3", "dir4", "dir5", "kept"})
      ASSERT_TRUE(MakeFolders(destination + "\\" + folder));
    for (const auto& file : oldBytes_) {
      const std::string path = destination + "\\" + file.first;
      ASSERT_TRUE(WriteFileBytes(path, file.second)) << path;
      if (readOnly_.count(file.first)) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    }
  }

  // Runs the child over destination; once it has asked for member `killAt` (or
  // never, for -1) it is ended.  True when the child was ended while it still
  // worked (false: it finished first); *exitCode gets its code.
  bool RunChild(const std::string& destination, LONG killAt, DWORD jitterMs, DWORD* exitCode) {
    const std::string name = "Local\\qel_extract_progress_" + std::to_string(GetCurrentProcessId());
    ScopedHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG),
                                            name.c_str()));
    EXPECT_TRUE(mapping.valid());
    volatile LONG* progress = static_cast<volatile LONG*>(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
    EXPECT_NE(progress, nullptr);
    if (!progress) return false;
    *progress = -1;
    std::string command = QuoteCommandArg(BinDir() + "\\extract_child.exe") + " " +
                          QuoteCommandArg(FixtureDir() + "\\zip\\many\\many.zip") + " " +
                          QuoteCommandArg(destination) + " qw_mpf 1 " + QuoteCommandArg(name);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    const bool started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, "C:\\",
                                        &startup, &info) != 0;
    EXPECT_TRUE(started) << command;
    bool killed = false;
    if (started) {
      ScopedHandle process(info.hProcess);
      ScopedHandle thread(info.hThread);
      if (killAt >= 0) {
        while (*progress < killAt && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) Sleep(1);
        if (jitterMs > 0) Sleep(jitterMs);
        killed = TerminateProcess(process.get(), kKilled) != 0;
      }
      EXPECT_EQ(WaitForSingleObject(process.get(), 120000), WAIT_OBJECT_0);
      GetExitCodeProcess(process.get(), exitCode);
      killed = killed && *exitCode == kKilled;
    }
    UnmapViewOfFile(const_cast<LONG*>(progress));
    return killed;
  }

  // Puts the old tree back after CheckTree found it so: only what changed.
  void RestoreOldTree(const std::string& destination, const Found& found) {
    for (const auto& file : found.files) {
      const std::string path = destination + "\\" + file.first;
      const auto old = oldBytes_.find(file.first);
      if (old == oldBytes_.end()) {
        // A member new to the folder, or a temporary file; those in a folder of
        // temporary files go with their folder.
        const size_t cut = file.first.find('\\');
        if (cut == std::string::npos || !IsLibraryTempName(file.first.substr(0, cut))) {
          ASSERT_TRUE(RemovePath(path)) << path;
        }
        continue;
      }
      if (file.second != old->second) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(WriteFileBytes(path, old->second)) << path;
      }
      // Also where a kill came between the attribute's removal and the rename.
      if (readOnly_.count(file.first)) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    for (const auto& file : oldBytes_) {  // lost: the check has said so
      if (found.files.count(file.first)) continue;
      const std::string path = destination + "\\" + file.first;
      ASSERT_TRUE(WriteFileBytes(path, file.second)) << path;
      if (readOnly_.count(file.first)) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    for (const std::string& folder : found.folders) {
      const std::string top = folder.substr(0, folder.find('\\'));
      if (folder == top + "\\" && IsLibraryTempName(top)) {
        ASSERT_TRUE(RemovePath(destination + "\\" + top));
      }
    }
  }

  // Checks the destination after an end; counts the names that hold their new
  // bytes and the temporary names left.  Folders of temporary files count as one.
  Found CheckTree(const std::string& destination, const std::string& when, size_t* newCount,
                  size_t* tempNames) {
    Found found;
    Walk(destination, "", &found);
    *newCount = 0;
    *tempNames = 0;
    for (const auto& file : found.files) {
      const std::string& path = file.first;
      const size_t cut = path.find('\\');
      if (IsLibraryTempName(path.substr(0, cut))) {
        ++*tempNames;
        continue;
      }
      EXPECT_EQ(path.find(".~old"), std::string::npos) << when << ": " << path;
      const auto oldIt = oldBytes_.find(path);
      const auto newIt = newBytes_.find(path);
      const bool isOld = oldIt != oldBytes_.end() && file.second == oldIt->second;
      const bool isNew = newIt != newBytes_.end() && file.second == newIt->second;
      EXPECT_TRUE(isOld || isNew) << when << ": " << path << " holds " << file.second.size()
                                  << " bytes, neither the old nor the new file";
      if (isNew) ++*newCount;
    }
    for (const auto& file : oldBytes_)
      EXPECT_TRUE(found.files.count(file.first)) << when << ": " << file.first << " is missing";
    const std::set<std::string> folders = {"dir0\\", "dir1\\", "dir2\\", "dir3\\", "dir4\\", "dir5\\", "kept\\"};
    for (const std::string& folder : found.folders) {
      const std::string top = folder.substr(0, folder.find('\\'));
      if (IsLibraryTempName(top)) {
        if (folder == top + "\\") ++*tempNames;
        continue;
      }
      EXPECT_TRUE(folders.count(folder)) << when << ": folder " << folder;
    }
    return found;
  }

  std::map<std::string, std::string> newBytes_;
  std::map<std::string, std::string> oldBytes_;
  std::set<std::string> readOnly_;
};

TEST_F(InterruptedExtraction, EveryNameHoldsTheOldOrTheNewFileAfterAKill) {
  const std::string destination = std::string(kRoot) + "\\model";
  // Ended at members spread over the archive, a little after the call began.
  const LONG members = static_cast<LONG>(newBytes_.size() + 6);  // the six folders are members too
  int mid = 0;
  size_t tempNamesAfterKills = 0;
  LayOutOldTree(destination);
  for (int k = 1; k <= kKills; ++k) {
    const std::string when = "kill " + std::to_string(k);
    DWORD code = 0;
    const bool killed = RunChild(destination, members * k / (kKills + 1), k % 4, &code);
    size_t newCount = 0, tempNames = 0;
    RestoreOldTree(destination, CheckTree(destination, when, &newCount, &tempNames));
    if (killed && newCount > 0 && newCount < newBytes_.size()) ++mid;
    tempNamesAfterKills += tempNames;
    std::cout << when << ": " << (killed ? "ended" : "finished first, exit " + std::to_string(code)) << ", "
              << newCount << " new files, " << tempNames << " temporary names left" << std::endl;
  }
  // The kills must have met the extraction in its course, or nothing was shown.
  EXPECT_GE(mid, kKills / 2);
  std::cout << tempNamesAfterKills << " temporary names left by " << kKills << " kills" << std::endl;

  // Uninterrupted, over the same old tree: every member new, nothing temporary.
  size_t newCount = 0, tempNames = 0;
  CheckTree(destination, "old tree put back", &newCount, &tempNames);
  ASSERT_EQ(newCount + tempNames, 0u);
  DWORD code = 1;
  RunChild(destination, -1, 0, &code);
  EXPECT_EQ(code, 0u);
  CheckTree(destination, "complete run", &newCount, &tempNames);
  EXPECT_EQ(newCount, newBytes_.size());
  EXPECT_EQ(tempNames, 0u);
}

}  // namespace
