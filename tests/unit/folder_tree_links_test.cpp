// Links are leaves for the folder-tree routines: whatever they do with a link
// (replace it, delete the tree or work root around it, copy a tree holding it),
// what the link points to keeps every name, byte and attribute. The links are
// host symbolic links made with ln -s inside the Wine drive, as they would be
// found on a machine; Wine shows a link to a folder as a reparse point and a
// link to a file as a plain file.
#include "archive/folder_tree.h"

#include <gtest/gtest.h>

#include <direct.h>

#include <algorithm>
#include <map>

#include "archive/work_dirs.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "tests/support/box_watcher.h"
#include "tests/support/file_checks.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace {

const char kRoot[] = "C:\\Folder Tree Links";

std::string At(const std::string& sub) { return std::string(kRoot) + "\\" + sub; }

// Makes `link` (a Windows path whose folder exists) a host symbolic link to
// `target`.
::testing::AssertionResult MakeLink(const std::string& target, const std::string& link) {
  std::string error;
  if (MakeHostLink(target, link, &error)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << error;
}

// Every name below `path` (or `path` itself when it is a file) with its bytes
// and its read-only bit, so that any change to a link's target shows.
std::map<std::string, std::string> Snapshot(const std::string& path) {
  std::map<std::string, std::string> seen;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return seen;
  const std::string mode = (attributes & FILE_ATTRIBUTE_READONLY) ? "ro:" : "rw:";
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    seen[""] = mode + ReadFileBytes(path);
    return seen;
  }
  seen[""] = mode + "<folder>";
  for (const std::string& name : ListFolder(path)) {
    for (const auto& entry : Snapshot(path + "\\" + name)) seen["\\" + name + entry.first] = entry.second;
  }
  return seen;
}

class FolderTreeLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the copies bring.
    MakeFolders(At("new\\models"));
    WriteFileBytes(At("new\\QEL.MDB"), "new database");
    WriteFileBytes(At("new\\models\\b.mdb"), "new model b");
  }
  // What the links point to, laid out afresh: a folder with a read-only file
  // and a subfolder, and a read-only file.
  static void LayTargets() {
    RemovePath(At("elsewhere"));
    MakeFolders(At("elsewhere\\models\\sub"));
    WriteFileBytes(At("elsewhere\\models\\a.mdb"), "model a");
    WriteFileBytes(At("elsewhere\\models\\ro.dll"), "read-only dll");
    SetFileAttributesA(At("elsewhere\\models\\ro.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFileBytes(At("elsewhere\\models\\sub\\deep.txt"), "deep");
    WriteFileBytes(At("elsewhere\\QEL.MDB"), "the database the link points to");
    SetFileAttributesA(At("elsewhere\\QEL.MDB").c_str(), FILE_ATTRIBUTE_READONLY);
  }
  // The links go from the host side, so that no Windows call follows them.
  ScopedInstallation installation_{kRoot, "", ScopedInstallation::Links::kHostLinks};
};

TEST_F(FolderTreeLinksTest, WineShowsHostLinksAsLinksAndWhatIsBelowAFolderLinkAsItIs) {
  LayTargets();
  MakeFolders(At("tree"));
  ASSERT_TRUE(MakeLink(At("elsewhere\\models"), At("tree\\models")));
  ASSERT_TRUE(MakeLink(At("elsewhere\\QEL.MDB"), At("tree\\QEL.MDB")));
  // What the system reports for them.
  EXPECT_EQ(GetFileAttributesA(At("tree\\models").c_str()),
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(GetFileAttributesA(At("tree\\QEL.MDB").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
      << "Wine shows a host link to a file as a plain file";
  const struct {
    std::string path;
    PathKind kind;
  } cases[] = {
      {At("tree\\models"), PathKind::kLink},
      {At("tree\\QEL.MDB"), PathKind::kLink},
      {At("tree\\models\\a.mdb"), PathKind::kFile},
      {At("tree\\models\\sub"), PathKind::kFolder},
      {At("elsewhere\\models"), PathKind::kFolder},
      {At("elsewhere\\QEL.MDB"), PathKind::kFile},
      {At("TREE\\qel.mdb"), PathKind::kLink},
      {At("elsewhere\\..\\elsewhere\\QEL.MDB"), PathKind::kFile},
  };
  for (const auto& c : cases) EXPECT_EQ(GetPathKind(c.path), c.kind) << c.path;
  std::vector<std::string> names;
  for (FolderWalker walker(At("tree")); walker.State() != WalkState::kEnded; walker.Next()) {
    names.push_back(walker.Name());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QEL.MDB", "models"}));
}

// A folder copied onto one that holds a link to a file where a source file of
// the same name goes: the link is replaced as a name, and what it points to
// (read-only) keeps its bytes and its attributes.
TEST_F(FolderTreeLinksTest, FolderCopyReplacesALinkedFileByNameOnly) {
  LayTargets();
  const auto before = Snapshot(At("elsewhere\\QEL.MDB"));
  MakeFolders(At("tree\\bin"));
  ASSERT_TRUE(MakeLink(At("elsewhere\\QEL.MDB"), At("tree\\bin\\QEL.MDB")));
  WriteFileBytes(At("tree\\bin\\old.txt"), "not in the source");
  MakeFolders(At("src"));
  WriteFileBytes(At("src\\QEL.MDB"), "new database");
  WriteFileBytes(At("src\\other.txt"), "other");
  EXPECT_TRUE(CopyTree(At("src"), At("tree\\bin")));
  EXPECT_EQ(GetPathKind(At("tree\\bin\\QEL.MDB")), PathKind::kFile);
  EXPECT_TRUE(HasBytes(At("tree\\bin\\QEL.MDB"), "new database"));
  EXPECT_EQ(ListFolder(At("tree\\bin")), (std::vector<std::string>{"QEL.MDB", "other.txt"}));
  EXPECT_EQ(Snapshot(At("elsewhere\\QEL.MDB")), before) << "the link's target changed";
}

// What a case does with the link.
enum class Use {
  kCopyFileOnto,         // CopyTree(new\QEL.MDB, tree\bin\QEL.MDB), the link there
  kCopyFolderOnto,       // CopyTree(new\models, tree\bin\models), the link there
  kDeleteTreeAround,     // DeleteTree(tree), the link at tree\bin\QEL.MDB
  kRemoveFolderTree,     // RemoveFolderTree(tree), the link at tree\bin\QEL.MDB
  kCleanupWorkRoot,      // CleanupWorkRoot(), the link dropped into the work root
  kCopyFolderHolding,    // CopyTree(pkg, tree\pkg), the link at pkg\linked
  kCopyFolderOverExtra,  // CopyTree(new\models, tree\bin\models), the link an extra entry in it
};

// Taking files from a work folder takes only its own files: a link in it, at
// the top or below, is neither taken nor copied, and the file it points to
// keeps its name, bytes and times.
TEST_F(FolderTreeLinksTest, TakingFilesNeverTakesWhatALinkPointsTo) {
  LayTargets();
  WriteFileBytes(At("elsewhere\\writable.dat"), "a writable file elsewhere");
  const auto before = Snapshot(At("elsewhere"));
  WIN32_FILE_ATTRIBUTE_DATA timesBefore = {};
  GetFileAttributesExA(At("elsewhere\\writable.dat").c_str(), GetFileExInfoStandard, &timesBefore);
  MakeFolders(At("work\\data"));
  WriteFileBytes(At("work\\data\\plain.txt"), "plain");
  ASSERT_TRUE(MakeLink(At("elsewhere\\writable.dat"), At("work\\data\\linked.dat")));
  ASSERT_TRUE(MakeLink(At("elsewhere\\writable.dat"), At("work\\top.dat")));
  MakeFolders(At("bin"));
  const std::vector<TreeCopy> copies = {{At("work\\data"), At("bin\\data")},
                                        {At("work\\top.dat"), At("bin\\top.dat")}};
  EXPECT_EQ(CopyTreesTogether(copies, true), (std::vector<bool>{false, false}));
  EXPECT_TRUE(HasBytes(At("bin\\data\\plain.txt"), "plain"));
  EXPECT_EQ(GetPathKind(At("work\\data\\plain.txt")), PathKind::kMissing) << "not taken";
  EXPECT_EQ(GetPathKind(At("bin\\data\\linked.dat")), PathKind::kMissing);
  EXPECT_EQ(GetPathKind(At("bin\\top.dat")), PathKind::kMissing);
  EXPECT_EQ(Snapshot(At("elsewhere")), before) << "a link's target changed";
  WIN32_FILE_ATTRIBUTE_DATA timesAfter = {};
  GetFileAttributesExA(At("elsewhere\\writable.dat").c_str(), GetFileExInfoStandard, &timesAfter);
  EXPECT_EQ(CompareFileTime(&timesBefore.ftLastWriteTime, &timesAfter.ftLastWriteTime), 0);
}

// A folder below the root and the names it holds afterwards.
struct Listing {
  const char* folder;
  std::vector<std::string> names;
};

// What becomes of the folder around the link that a removal is asked to remove.
enum class Around {
  kNoRemoval,  // the case removes no folder
  kGone,       // the folder is gone
  kKept,       // the folder stays, for the link that stayed in it
};

struct LinkCase {
  const char* name;
  Use use;
  bool toFolder;  // a link to a folder, else to a file
  bool copied;    // CopyTree's result, where it is called
  // What the case leaves:
  PathKind atLink;                // what is at the link's place
  const char* bytes;              // the bytes of the file there; nullptr: not looked at
  Around around;                  // the folder a removal takes around the link
  std::vector<Listing> listings;  // what folders near the link hold
  int boxes;                      // "Fail to delete directory" messages, with a display
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

// Wine follows a link to a folder on every removal, so such a link stays, and
// so does the folder that holds it. A copy in place of a link is a file or a
// folder of what the copies bring; the silent removals leave nothing but a link
// that stayed in its folder.
const LinkCase kLinkCases[] = {
    {"FileCopiedOntoAFileLinkReplacesIt", Use::kCopyFileOnto, false, true, PathKind::kFile,
     "new database", Around::kNoRemoval, {}, 0},
    {"FileCopiedOntoAFolderLinkFails", Use::kCopyFileOnto, true, false, PathKind::kLink, nullptr,
     Around::kNoRemoval, {}, 0},
    {"FolderCopiedOntoAFileLinkReplacesIt", Use::kCopyFolderOnto, false, true, PathKind::kFolder,
     nullptr, Around::kNoRemoval, {{"tree\\bin\\models", {"b.mdb"}}}, 0},
    {"FolderCopiedOntoAFolderLinkFails", Use::kCopyFolderOnto, true, false, PathKind::kLink,
     nullptr, Around::kNoRemoval, {}, 0},
    {"DeleteTreeTakesAFileLink", Use::kDeleteTreeAround, false, false, PathKind::kMissing, nullptr,
     Around::kGone, {}, 0},
    {"DeleteTreeLeavesAFolderLinkAndSaysSo", Use::kDeleteTreeAround, true, false, PathKind::kLink,
     nullptr, Around::kKept, {}, 3},
    {"RemoveFolderTreeTakesAFileLink", Use::kRemoveFolderTree, false, false, PathKind::kMissing,
     nullptr, Around::kGone, {}, 0},
    {"RemoveFolderTreeLeavesAFolderLink", Use::kRemoveFolderTree, true, false, PathKind::kLink,
     nullptr, Around::kKept, {{"tree\\bin", {"QEL.MDB"}}}, 0},
    {"CleanupWorkRootTakesAFileLink", Use::kCleanupWorkRoot, false, false, PathKind::kMissing,
     nullptr, Around::kGone, {}, 0},
    {"CleanupWorkRootLeavesAFolderLink", Use::kCleanupWorkRoot, true, false, PathKind::kLink,
     nullptr, Around::kKept, {{"work", {"dropped"}}}, 0},
    {"CopyOfAFolderHoldingAFileLinkLeavesItOut", Use::kCopyFolderHolding, false, false,
     PathKind::kLink, nullptr, Around::kNoRemoval, {{"tree\\pkg", {"a.txt"}}}, 0},
    {"CopyOfAFolderHoldingAFolderLinkLeavesItOut", Use::kCopyFolderHolding, true, false,
     PathKind::kLink, nullptr, Around::kNoRemoval, {{"tree\\pkg", {"a.txt"}}}, 0},
    {"FolderCopiedOverAnExtraFileLinkTakesIt", Use::kCopyFolderOverExtra, false, true,
     PathKind::kMissing, nullptr, Around::kNoRemoval, {{"tree\\bin\\models", {"b.mdb"}}}, 0},
    {"FolderCopiedOverAnExtraFolderLinkKeepsItAndSaysSo", Use::kCopyFolderOverExtra, true, false,
     PathKind::kLink, nullptr, Around::kNoRemoval, {{"tree\\bin\\models", {"b.mdb", "linked"}}},
     1},
};

// Where a case puts its link, and the folder it removes or fills, when it does.
struct LinkPlace {
  std::string link;
  std::string holder;
};

LinkPlace PlaceOf(Use use) {
  switch (use) {
    case Use::kCopyFileOnto:
    case Use::kDeleteTreeAround:
    case Use::kRemoveFolderTree: return {At("tree\\bin\\QEL.MDB"), At("tree")};
    case Use::kCopyFolderOnto: return {At("tree\\bin\\models"), ""};
    case Use::kCleanupWorkRoot: return {At("work\\dropped"), At("work")};
    case Use::kCopyFolderHolding: return {At("pkg\\linked"), ""};
    case Use::kCopyFolderOverExtra: return {At("tree\\bin\\models\\linked"), At("tree\\bin\\models")};
  }
  return {};
}

// The silent removals take a folder's files several at a time: the link has
// plain files around it, read-only ones among them.
bool WithSiblings(Use use) { return use == Use::kRemoveFolderTree || use == Use::kCleanupWorkRoot; }

// Does what the case does with the link; returns CopyTree's result (false where
// it is not called).
bool Apply(Use use, const LinkPlace& place) {
  switch (use) {
    case Use::kCopyFileOnto: return CopyTree(At("new\\QEL.MDB"), place.link);
    case Use::kCopyFolderOnto:
    case Use::kCopyFolderOverExtra: return CopyTree(At("new\\models"), At("tree\\bin\\models"));
    case Use::kDeleteTreeAround: DeleteTree(place.holder); return false;
    case Use::kRemoveFolderTree: EXPECT_EQ(RemoveFolderTree(place.holder), 0); return false;
    case Use::kCleanupWorkRoot:
      WorkRoot = place.holder;
      CleanupWorkRoot();
      EXPECT_EQ(WorkRoot, "");
      return false;
    case Use::kCopyFolderHolding: return CopyTree(At("pkg"), At("tree\\pkg"));
  }
  return false;
}

// Everything the case says about the places around the link afterwards: what
// is at the link's place, the folder around it, what the folders near it hold,
// no temporary file left, and the boxes shown.
void ExpectLeftAsTheCaseSays(const LinkCase& c, const LinkPlace& place,
                             const std::vector<SeenBox>& boxes) {
  const std::string& link = place.link;
  EXPECT_EQ(GetPathKind(link), c.atLink);
  if (c.bytes) {
    EXPECT_TRUE(HasBytes(link, c.bytes));
  }
  if (c.around != Around::kNoRemoval) {
    EXPECT_EQ(FolderExists(place.holder), c.around == Around::kKept);
  }
  for (const Listing& listing : c.listings) {
    EXPECT_EQ(ListFolder(At(listing.folder)), listing.names) << listing.folder;
  }
  for (const char* folder : {"tree\\bin", "tree", "pkg", "work"}) {
    for (const std::string& name : ListFolder(At(folder))) {
      EXPECT_NE(name.substr(0, 4), "~qel") << "temporary file left in " << folder;
    }
  }
  if (HaveDisplay()) {
    EXPECT_EQ(static_cast<int>(boxes.size()), c.boxes);
    if (c.boxes > 0 && !boxes.empty()) {
      EXPECT_EQ(boxes[0].text, "Fail to delete directory " + link);
    }
  }
}

class FolderTreeLinkCase : public FolderTreeLinksTest,
                           public ::testing::WithParamInterface<LinkCase> {};

TEST_P(FolderTreeLinkCase, LinkIsALeafAndWhatItPointsToStaysUntouched) {
  const LinkCase& c = GetParam();
  LayTargets();
  const std::string target = c.toFolder ? At("elsewhere\\models") : At("elsewhere\\QEL.MDB");
  const auto before = Snapshot(target);
  ASSERT_GT(before.size(), 0u);

  const LinkPlace place = PlaceOf(c.use);
  const std::string linkFolder = place.link.substr(0, place.link.rfind('\\'));
  MakeFolders(linkFolder);
  if (c.use == Use::kCopyFolderHolding) {
    WriteFileBytes(At("pkg\\a.txt"), "a");
    MakeFolders(At("tree"));
  }
  ASSERT_TRUE(MakeLink(target, place.link));
  ASSERT_EQ(GetPathKind(place.link), PathKind::kLink);
  for (int i = 0; WithSiblings(c.use) && i < 12; ++i) {
    const std::string sibling = linkFolder + "\\sibling" + std::to_string(i) + ".dat";
    WriteFileBytes(sibling, "sibling");
    if (i % 3 == 0) SetFileAttributesA(sibling.c_str(), FILE_ATTRIBUTE_READONLY);
  }

  BoxWatcher watcher;
  const bool copied = Apply(c.use, place);
  watcher.Stop();

  EXPECT_EQ(Snapshot(target), before) << "the link's target changed";
  EXPECT_EQ(copied, c.copied);
  ExpectLeftAsTheCaseSays(c, place, watcher.Boxes());
}

INSTANTIATE_TEST_SUITE_P(Links, FolderTreeLinkCase, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
