// Replacing files with CopyTree never loses the old one: the new file is made
// beside the destination and moved over it in one step, so a full disk, a held
// destination or an unreadable source leave the old bytes and no temporary
// file. The full disk is a small tmpfs mounted on the host as a Wine drive.
#include "archive/folder_tree.h"

#include <gtest/gtest.h>

#include "framework/file_status.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "tests/support/file_checks.h"
#include "tests/support/held_file.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace {

const char kRoot[] = "C:\\Folder Tree Replace";

std::string At(const std::string& sub) { return std::string(kRoot) + "\\" + sub; }

// `size` bytes that differ from one file to the next by `seed`.
std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
  return bytes;
}

class FolderTreeReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemovePath(kRoot);
    MakeFolders(kRoot);
  }
  void TearDown() override { RemovePath(kRoot); }
};

// A small tmpfs on the host, mounted below the Wine prefix and mapped as a free
// drive letter through a link in dosdevices; unmounted again at the end.
class ScopedSmallDisk {
 public:
  explicit ScopedSmallDisk(unsigned kilobytes) {
    std::string drive = UnixPath("C:\\");  // <prefix>/dosdevices/c:/
    size_t cut = drive.rfind("/dosdevices/");
    if (cut == std::string::npos) {
      error_ = "no dosdevices folder behind C: (" + drive + ")";
      return;
    }
    dosdevices_ = drive.substr(0, cut) + "/dosdevices";
    mountPoint_ = drive.substr(0, cut) + "/qel-small-disk";
    std::string output;
    int status = RunUnixScript(Prelude() +
                               "mkdir -p \"$mnt\"\n"
                               "mount -t tmpfs -o size=" + std::to_string(kilobytes) +
                               "k qel-small-disk \"$mnt\" || exit 2\n"
                               "for l in q r s t u v w x y; do\n"
                               "  if [ ! -e \"$dd/$l:\" ] && [ ! -L \"$dd/$l:\" ]; then\n"
                               "    ln -s \"$mnt\" \"$dd/$l:\" && echo \"$l\" && exit 0\n"
                               "  fi\n"
                               "done\n"
                               "echo 'no free drive letter'; exit 3\n",
                               &output);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (status != 0 || output.size() < 1) {
      error_ = Format("mount script ended with %d: ", status) + output;
      Unmount();
      return;
    }
    root_ = std::string(1, static_cast<char>(toupper(output.back()))) + ":";
    mounted_ = true;
  }
  ~ScopedSmallDisk() {
    if (!dosdevices_.empty()) Unmount();
  }
  ScopedSmallDisk(const ScopedSmallDisk&) = delete;
  ScopedSmallDisk& operator=(const ScopedSmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  // "Q:" and the like; paths on it are root() + "\\name".
  const std::string& root() const { return root_; }

 private:
  // Removes what an earlier run may have left: the drive link and the mount.
  std::string Prelude() const {
    return "dd=" + ShellQuote(dosdevices_) + "\nmnt=" + ShellQuote(mountPoint_) +
           "\n"
           "for f in \"$dd\"/?:; do\n"
           "  if [ -L \"$f\" ] && [ \"$(readlink \"$f\")\" = \"$mnt\" ]; then rm -f \"$f\"; fi\n"
           "done\n"
           "if mountpoint -q \"$mnt\"; then umount \"$mnt\" || umount -l \"$mnt\"; fi\n";
  }
  void Unmount() {
    RunUnixScript(Prelude() + "rmdir \"$mnt\" 2>/dev/null; exit 0\n");
    mounted_ = false;
  }

  std::string dosdevices_;
  std::string mountPoint_;
  std::string root_;
  std::string error_;
  bool mounted_ = false;
};

TEST_F(FolderTreeReplaceTest, FileSourceReplacesWhateverStandsAtTheDestination) {
  const std::string source = At("new.mdb");
  const std::string fresh = Bytes(100000, 1);
  ASSERT_TRUE(WriteFileBytes(source, fresh));
  struct Case {
    const char* what;
    void (*lay)(const std::string& destination);
  };
  const Case cases[] = {
      {"nothing", [](const std::string&) {}},
      {"a longer file",
       [](const std::string& d) { WriteFileBytes(d, Bytes(300000, 2)); }},
      {"a read-only hidden file",
       [](const std::string& d) {
         WriteFileBytes(d, Bytes(10, 3));
         SetFileAttributesA(d.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
       }},
      {"a folder tree with a read-only file",
       [](const std::string& d) {
         MakeFolders(d + "\\sub");
         WriteFileBytes(d + "\\sub\\old.txt", "old");
         SetFileAttributesA((d + "\\sub\\old.txt").c_str(), FILE_ATTRIBUTE_READONLY);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = At("dest");
    RemovePath(folder);
    MakeFolders(folder);
    const std::string destination = folder + "\\QEL.MDB";
    c.lay(destination);
    EXPECT_TRUE(CopyTree(source, destination));
    EXPECT_TRUE(HasBytes(destination, fresh));
    EXPECT_EQ(GetFileAttributesA(destination.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"QEL.MDB"}) << "no temporary file";
  }
}

TEST_F(FolderTreeReplaceTest, HeldDestinationIsReportedAndKeepsItsBytes) {
  const std::string old = Bytes(5000, 4);
  ASSERT_TRUE(WriteFileBytes(At("held.mdb"), old));
  ASSERT_TRUE(WriteFileBytes(At("new.mdb"), Bytes(7000, 5)));
  {
    ScopedHandle holder = HoldFile(At("held.mdb"));
    ASSERT_TRUE(holder.valid());
    EXPECT_FALSE(CopyTree(At("new.mdb"), At("held.mdb")));
  }
  EXPECT_TRUE(HasBytes(At("held.mdb"), old));
  EXPECT_EQ(ListFolder(kRoot), (std::vector<std::string>{"held.mdb", "new.mdb"}));
}

TEST_F(FolderTreeReplaceTest, FolderSourceOntoAFileKeepsTheFileUntilTheNewTreeIsComplete) {
  MakeFolders(At("src\\sub"));
  WriteFileBytes(At("src\\a.txt"), "a");
  WriteFileBytes(At("src\\sub\\b.txt"), "b");
  WriteFileBytes(At("dest"), "old file");
  {
    // A source file that cannot be read: the old file stays, nothing is left
    // beside it.
    ScopedHandle locked = HoldFile(At("src\\sub\\b.txt"));
    ASSERT_TRUE(locked.valid());
    EXPECT_FALSE(CopyTree(At("src"), At("dest")));
    EXPECT_TRUE(HasBytes(At("dest"), "old file"));
    EXPECT_EQ(ListFolder(kRoot), (std::vector<std::string>{"dest", "src"}));
  }
  EXPECT_TRUE(CopyTree(At("src"), At("dest")));
  EXPECT_EQ(ListFolder(At("dest")), (std::vector<std::string>{"a.txt", "sub"}));
  EXPECT_TRUE(HasBytes(At("dest\\sub\\b.txt"), "b"));
  EXPECT_EQ(ListFolder(kRoot), (std::vector<std::string>{"dest", "src"}));
}

TEST_F(FolderTreeReplaceTest, FullDiskKeepsEveryOldFileWholeAndLeavesNoTemporaryFile) {
  ScopedSmallDisk disk(64);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a 64 KiB tmpfs as a Wine drive on this machine (mounting "
                    "needs root): "
                 << disk.error();
  }
  const std::string drive = disk.root();
  const std::string old = Bytes(16 * 1024, 6);
  ASSERT_TRUE(WriteFileBytes(drive + "\\QEL.MDB", old));
  ASSERT_EQ(GetPathKind(drive + "\\QEL.MDB"), PathKind::kFile) << "a file on the drive is no link";
  ASSERT_TRUE(WriteFileBytes(At("QEL.MDB"), Bytes(256 * 1024, 7)));

  // One file that does not fit.
  EXPECT_FALSE(CopyTree(At("QEL.MDB"), drive + "\\QEL.MDB"));
  EXPECT_TRUE(HasBytes(drive + "\\QEL.MDB", old));
  EXPECT_EQ(ListFolder(drive), std::vector<std::string>{"QEL.MDB"});

  // A folder in which one file fits and the other does not: the first is
  // replaced, the second keeps its old bytes.
  ASSERT_TRUE(MakeFolders(drive + "\\bin"));
  ASSERT_TRUE(WriteFileBytes(drive + "\\bin\\a.dll", Bytes(2000, 8)));
  ASSERT_TRUE(WriteFileBytes(drive + "\\bin\\b.dll", Bytes(3000, 9)));
  MakeFolders(At("bin"));
  WriteFileBytes(At("bin\\a.dll"), Bytes(4000, 10));
  WriteFileBytes(At("bin\\b.dll"), Bytes(200 * 1024, 11));
  EXPECT_FALSE(CopyTree(At("bin"), drive + "\\bin"));
  EXPECT_TRUE(HasBytes(drive + "\\bin\\a.dll", Bytes(4000, 10)));
  EXPECT_TRUE(HasBytes(drive + "\\bin\\b.dll", Bytes(3000, 9)));
  EXPECT_EQ(ListFolder(drive + "\\bin"), (std::vector<std::string>{"a.dll", "b.dll"}));

  // A folder that does not fit where a file stands: the file stays.
  EXPECT_FALSE(CopyTree(At("bin"), drive + "\\QEL.MDB"));
  EXPECT_TRUE(HasBytes(drive + "\\QEL.MDB", old));
  EXPECT_EQ(ListFolder(drive), (std::vector<std::string>{"QEL.MDB", "bin"}));
}

}  // namespace
