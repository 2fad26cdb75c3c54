// Replacing files with CopyTree never loses the old one: the new file is made
// beside the destination and moved over it in one step, so a full disk, a held
// destination or an unreadable source leave the old bytes and no temporary
// file. The full disk is a small tmpfs mounted on the host over a folder (as
// root only: the test of it says so in its name). A work folder's file that a
// take would not leave as a copy leaves it is copied, not taken.
#include "archive/folder_tree.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <map>

#include "framework/file_status.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "tests/support/file_checks.h"
#include "tests/support/held_file.h"
#include "tests/support/small_disk.h"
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

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

// The access list of a file or folder in its text form ("D:P(A;OICI;FA;;;WD)").
std::string AccessListOf(const std::string& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl,
                                             nullptr, &descriptor);
  if (status != ERROR_SUCCESS) return Format("<not read: %lu>", status);
  char* text = nullptr;
  std::string list = "<not converted>";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1,
                                                           DACL_SECURITY_INFORMATION, &text,
                                                           nullptr)) {
    list = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return list;
}

// Gives `path` the access list `list` (text form) as its own, nothing
// inherited; false when it could not be set.
bool SetAccessList(const std::string& path, const char* list) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(list, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
  const DWORD status = SetNamedSecurityInfoA(
      const_cast<char*>(path.c_str()), SE_FILE_OBJECT,
      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl,
      nullptr);
  LocalFree(descriptor);
  return status == ERROR_SUCCESS;
}

// The access list that a file made new in `folder` gets there.
std::string AccessListOfNewFileIn(const std::string& folder) {
  const std::string probe = folder + "\\new file.probe";
  if (!WriteFileBytes(probe, "")) return "<no new file in " + folder + ">";
  const std::string list = AccessListOf(probe);
  DeleteFileA(probe.c_str());
  return list;
}

// Which file of its volume the handle is open on. (Wine names no volume for
// a handle whose file another handle has renamed, so the volume is left out:
// the files compared are on one drive.)
std::string FileNumber(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file, &info)) return "<no file number>";
  return Format("%08lx%08lx", info.nFileIndexHigh, info.nFileIndexLow);
}

std::string FileNumber(const std::string& path) {
  ScopedHandle file(CreateFileA(path.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  return file ? FileNumber(file.get()) : "<not opened: " + path + ">";
}

// What the open `file` holds, read from its start.
std::string ReadThrough(HANDLE file) {
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  return bytes;
}

// A drive of the prefix on a host file system other than C:'s, for the
// object's lifetime: a folder of its own on a tmpfs that every user may write
// to (/dev/shm), so that no mount and no root are needed. Wine renames a file
// from one drive letter to another when both are on one host file system, and
// answers ERROR_NOT_SAME_DEVICE only across file systems, as between two
// volumes.
class ScopedOtherVolume {
 public:
  ScopedOtherVolume() {
    std::string c = UnixPath("C:\\");  // ".../dosdevices/c:/"
    while (!c.empty() && c.back() == '/') c.pop_back();
    if (c.size() < 4 || c.compare(c.size() - 3, 3, "/c:") != 0) {
      error_ = "no dosdevices folder for C: in \"" + c + "\"";
      return;
    }
    devices_ = c.substr(0, c.size() - 3);
    // A drive that a test ended from outside left goes first.
    RunUnixScript("for link in " + ShellQuote(devices_) + "/?:; do\n"
                  "  target=$(readlink \"$link\") || continue\n"
                  "  case \"$target\" in\n"
                  "    */qel-volume.*) rm -f \"$link\"; rm -rf \"$target\";;\n"
                  "  esac\n"
                  "done\n");
    const DWORD used = GetLogicalDrives();
    for (char letter = 'Y'; letter >= 'M' && hostFolder_.empty(); --letter) {
      if (used & (1u << (letter - 'A'))) continue;
      drive_ = std::string(1, static_cast<char>(letter - 'A' + 'a')) + ":";
      std::string output;
      const int status = RunUnixScript(
          "devices=" + ShellQuote(devices_) + "; drive=" + ShellQuote(drive_) + "\n" +
              "[ -e \"$devices/$drive\" ] || [ -L \"$devices/$drive\" ] && exit 4\n"
              "home=$(stat -L -c %d \"$devices/c:/\") || exit 2\n"
              "for base in /dev/shm /run/shm /tmp /var/tmp; do\n"
              "  [ -d \"$base\" ] && [ -w \"$base\" ] || continue\n"
              "  [ \"$(stat -L -c %d \"$base\")\" != \"$home\" ] || continue\n"
              "  folder=$(mktemp -d \"$base/qel-volume.XXXXXX\") || continue\n"
              "  ln -s \"$folder\" \"$devices/$drive\" || { rmdir \"$folder\"; exit 2; }\n"
              "  printf %s \"$folder\"; exit 0\n"
              "done\n"
              "echo 'no writable host file system other than that of C:'; exit 3\n",
          &output);
      if (status == 4) continue;  // the letter is in use after all
      if (status != 0) {
        error_ = Format("the drive script ended with %d: ", status) + output;
        return;
      }
      hostFolder_ = output;
      root_ = std::string(1, letter) + ":";
    }
    if (hostFolder_.empty()) {
      if (error_.empty()) error_ = "no free drive letter";
      return;
    }
    // Wine reads its drives again at most once a second when it names the
    // folder a path resolves to; until then a file there resolves to a path
    // below Z: (the host's root).
    const std::string probe = root_ + "\\drive.probe";
    WriteFileBytes(probe, "");
    auto onTheDrive = [&probe] {
      const std::string resolved = ResolvedPath(probe);
      return EqualsNoCase(resolved, probe) || EqualsNoCase(resolved, "\\\\?\\" + probe);
    };
    for (int tries = 0; tries < 100 && !onTheDrive(); ++tries) Sleep(50);
    if (!onTheDrive()) error_ = probe + " resolves as " + ResolvedPath(probe);
    DeleteFileA(probe.c_str());
  }
  ~ScopedOtherVolume() {
    if (!hostFolder_.empty()) {
      RunUnixScript("rm -f " + ShellQuote(devices_ + "/" + drive_) + "; rm -rf " +
                    ShellQuote(hostFolder_));
    }
  }
  ScopedOtherVolume(const ScopedOtherVolume&) = delete;
  ScopedOtherVolume& operator=(const ScopedOtherVolume&) = delete;

  bool made() const { return !hostFolder_.empty() && error_.empty(); }
  const std::string& error() const { return error_; }
  // "X:", the drive's root without its backslash.
  const std::string& root() const { return root_; }

 private:
  std::string devices_, drive_, root_, hostFolder_, error_;
};

class FolderTreeReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemovePath(kRoot);
    MakeFolders(kRoot);
  }
  void TearDown() override { RemovePath(kRoot); }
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

TEST_F(FolderTreeReplaceTest, NeedsRootFullDiskKeepsEveryOldFileWholeAndLeavesNoTemporaryFile) {
  const std::string small = At("small disk");
  ScopedSmallDisk disk(small, 64);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a 64 KiB tmpfs over " << small
                 << " on this machine (mounting needs root): " << disk.error();
  }
  const std::string old = Bytes(16 * 1024, 6);
  ASSERT_TRUE(WriteFileBytes(small + "\\QEL.MDB", old));
  ASSERT_EQ(GetPathKind(small + "\\QEL.MDB"), PathKind::kFile) << "a file on the small disk is no link";
  ASSERT_TRUE(WriteFileBytes(At("QEL.MDB"), Bytes(256 * 1024, 7)));

  // One file that does not fit.
  EXPECT_FALSE(CopyTree(At("QEL.MDB"), small + "\\QEL.MDB"));
  EXPECT_TRUE(HasBytes(small + "\\QEL.MDB", old));
  EXPECT_EQ(ListFolder(small), std::vector<std::string>{"QEL.MDB"});

  // A folder in which one file fits and the other does not: the first is
  // replaced, the second keeps its old bytes.
  ASSERT_TRUE(MakeFolders(small + "\\bin"));
  ASSERT_TRUE(WriteFileBytes(small + "\\bin\\a.dll", Bytes(2000, 8)));
  ASSERT_TRUE(WriteFileBytes(small + "\\bin\\b.dll", Bytes(3000, 9)));
  MakeFolders(At("bin"));
  WriteFileBytes(At("bin\\a.dll"), Bytes(4000, 10));
  WriteFileBytes(At("bin\\b.dll"), Bytes(200 * 1024, 11));
  EXPECT_FALSE(CopyTree(At("bin"), small + "\\bin"));
  EXPECT_TRUE(HasBytes(small + "\\bin\\a.dll", Bytes(4000, 10)));
  EXPECT_TRUE(HasBytes(small + "\\bin\\b.dll", Bytes(3000, 9)));
  EXPECT_EQ(ListFolder(small + "\\bin"), (std::vector<std::string>{"a.dll", "b.dll"}));

  // A folder that does not fit where a file stands: the file stays.
  EXPECT_FALSE(CopyTree(At("bin"), small + "\\QEL.MDB"));
  EXPECT_TRUE(HasBytes(small + "\\QEL.MDB", old));
  EXPECT_EQ(ListFolder(small), (std::vector<std::string>{"QEL.MDB", "bin"}));
}

// What a row of the takes below lays: a work folder's files, and what stands
// in the way of taking them.
struct Taking {
  std::string work, bin;  // the work folder and the folder the files go to
  std::map<std::string, std::string> ownAccess;  // a source file's own access list
  std::map<std::string, ScopedHandle> readers;   // a reader of each source file
  std::string Source(const std::string& file) const { return work + "\\" + file; }
  std::string Destination(const std::string& file) const { return bin + "\\" + file; }
};

// Shares of a reader that lets others do anything with the file meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What a row's work folder holds as `file`, relative to it.
std::string NewBytes(const std::string& file) { return "new " + file; }

struct TakeCase {
  const char* what;
  bool otherVolume;  // the files go to a drive on another file system
  void (*lay)(Taking& t, const std::string& file);    // once the file is written
  void (*check)(Taking& t, const std::string& file);  // after the copies
};

void LayReader(Taking& t, const std::string& file, DWORD sharing) {
  t.readers[file] = HoldFile(t.Source(file), GENERIC_READ, sharing);
  ASSERT_TRUE(t.readers[file].valid()) << file;
}

void CheckReader(Taking& t, const std::string& file) {
  const ScopedHandle& reader = t.readers[file];
  EXPECT_EQ(ReadThrough(reader.get()), NewBytes(file)) << "what the reader reads";
  EXPECT_NE(FileNumber(reader.get()), FileNumber(t.Destination(file)))
      << "the installed file is the one the reader holds";
}

const TakeCase kTakeCases[] = {
    {"the work folder has another access list", false,
     [](Taking& t, const std::string& file) {
       // The file gets the list too, as Windows would give it the folder's.
       // Wine gives a new file nothing of its folder's: it keeps no list for
       // a file but the host's mode bits, and a new file's come from the umask.
       const char kEveryoneMayDoAnything[] = "D:P(A;OICI;FA;;;WD)";
       ASSERT_TRUE(SetAccessList(FolderOf(t.Source(file)), kEveryoneMayDoAnything));
       ASSERT_TRUE(SetAccessList(t.Source(file), kEveryoneMayDoAnything));
       t.ownAccess[file] = AccessListOf(t.Source(file));
       ASSERT_NE(t.ownAccess[file], AccessListOfNewFileIn(FolderOf(t.Destination(file))))
           << "a file made new at the destination would have the source's list";
     },
     [](Taking& t, const std::string& file) {
       const std::string destination = t.Destination(file);
       EXPECT_EQ(AccessListOf(destination), AccessListOfNewFileIn(FolderOf(destination)))
           << "the source's own list is " << t.ownAccess[file];
     }},
    {"the destination is on another volume", true, nullptr, nullptr},
    {"the source is hidden and a system file", false,
     [](Taking& t, const std::string& file) {
       ASSERT_TRUE(SetFileAttributesA(t.Source(file).c_str(),
                                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
     },
     [](Taking& t, const std::string& file) {
       EXPECT_EQ(GetFileAttributesA(t.Destination(file).c_str()) &
                     (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
                 0u);
     }},
    {"a reader holds the source, sharing it for reading", false,
     [](Taking& t, const std::string& file) { LayReader(t, file, FILE_SHARE_READ); }, CheckReader},
    {"a reader holds the source, sharing it for anything", false,
     [](Taking& t, const std::string& file) { LayReader(t, file, kShareAll); }, CheckReader},
};

// A file taken from a work folder keeps what it had there: its access list,
// its attributes, the readers that hold it. Where it would keep something a
// copy does not have, or cannot be renamed onto its destination (another
// volume), it is copied: the destination holds the new bytes, and the source
// stays at its name with its bytes. Each row has a file at the top of the
// copies and one in a folder copied whole, which are taken on paths of their
// own.
TEST_F(FolderTreeReplaceTest, WorkFilesThatATakeWouldNotLeaveAsACopyAreCopied) {
  ScopedOtherVolume volume;
  const char* const files[] = {"QEL.MDB", "forms\\a.frm"};
  for (const TakeCase& c : kTakeCases) {
    SCOPED_TRACE(c.what);
    if (c.otherVolume && !volume.made()) continue;  // said below
    Taking t;
    t.work = At("work");
    t.bin = c.otherVolume ? volume.root() + "\\bin" : At("bin");
    RemovePath(t.work);
    RemovePath(t.bin);
    ASSERT_TRUE(MakeFolders(t.work + "\\forms"));
    ASSERT_TRUE(MakeFolders(t.bin + "\\forms"));
    for (const char* file : files) {
      ASSERT_TRUE(WriteFileBytes(t.Source(file), NewBytes(file)));
      ASSERT_TRUE(WriteFileBytes(t.Destination(file), "old"));
      ASSERT_EQ(GetPathKind(t.Destination(file)), PathKind::kFile) << "no link";
      ASSERT_EQ(AccessListOf(FolderOf(t.Source(file))), AccessListOf(FolderOf(t.Destination(file))))
          << "the folders alone would keep " << file << " from being taken";
    }
    for (const char* file : files) {
      if (c.lay != nullptr) c.lay(t, file);
    }
    if (HasFatalFailure()) return;

    const std::vector<TreeCopy> copies = {{t.Source("QEL.MDB"), t.Destination("QEL.MDB")},
                                          {t.work + "\\forms", t.bin + "\\forms"}};
    EXPECT_EQ(CopyTreesTogether(copies, true), (std::vector<bool>{true, true}));
    for (const char* file : files) {
      SCOPED_TRACE(file);
      EXPECT_TRUE(HasBytes(t.Destination(file), NewBytes(file)));
      EXPECT_TRUE(HasBytes(t.Source(file), NewBytes(file))) << "copied, not taken";
      if (c.check != nullptr) c.check(t, file);
    }
    t.readers.clear();
    RemovePath(t.bin);
  }
  if (!volume.made()) GTEST_SKIP() << "no drive on another file system: " << volume.error();
}

}  // namespace
