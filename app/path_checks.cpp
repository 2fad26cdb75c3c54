#include "app/path_checks.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "archive/package_contract.h"
#include "deploy/component_steps.h"
#include "env/folder_values.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "env/registry_path.h"
#include "framework/ansi_text.h"
#include "framework/app_framework.h"
#include "framework/message_box.h"
#include "framework/strings.h"
#include "trace/install_trace.h"
#include "ziplib/zip_names.h"
#include "ziplib/zip_reader.h"

namespace {

// %1$s: what ("home folder"), %2$s: the name with "?" for what the code page
// cannot hold, %3$u: the code page, %4$s: what to do, or nothing.
const char kNameUnheld[] =
    "The %s's name cannot be used by this program: %s. The ANSI code page (%u) of this "
    "program cannot hold the characters shown as \"?\".%s Installation will be terminated now.";
const char kCopyElsewhere[] =
    " Please copy the package to a folder whose name it can hold and start it from there.";
// what, the excess, the folder, the deepest file, its room, the longest path.
const char kPathTooLong[] =
    "The %s's path is too long by %u characters for the files %s: %s. The deepest of them, "
    "%s, takes %u characters below it with room for a temporary name beside it, and the "
    "paths of this program hold at most %u characters. Installation will be terminated now.";

// The name of the work folder of one archive, as long as MakeWorkDir makes it
// ("qel" and the counter in 8 characters, then ".tmp").
const char kWorkFolderName[] = "qel00001.tmp";

// The runtime archives and the Trilogy folder each one writes into.
const struct {
  PackageArchiveId archive;
  const std::string* folder;
} kRuntimeArchiveFolders[] = {
    {PackageArchiveId::kSupport, &TrilogyFolders.lib},
    {PackageArchiveId::kEngsvr, &TrilogyFolders.engSvr},
    {PackageArchiveId::kLib, &TrilogyFolders.lib},
    {PackageArchiveId::kScbkbone, &TrilogyFolders.scBackbone},
    {PackageArchiveId::kScdgmsvr, &TrilogyFolders.scDiagramServer},
    {PackageArchiveId::kScfrmsvr, &TrilogyFolders.scFormServer},
    {PackageArchiveId::kSbwizsrv, &TrilogyFolders.duDudazuDod},
};

// The package folder's archive as the unpack step opens it (the price-list
// archive also by its 8.3 name); empty when it is not there.
std::string PackageArchivePath(PackageArchiveId id) {
  std::vector<std::string> names = {GetPackageArchive(id).fileName};
  if (id == PackageArchiveId::kPriceList) names.push_back(kPriceListShortName);
  for (const std::string& name : names) {
    const std::string path = InPackageDir(name);
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  }
  return std::string();
}

// The relative paths of the members that the unzip library would write (a
// folder member ends in a backslash); none for an archive that cannot be read.
std::vector<std::string> MemberPaths(PackageArchiveId id) {
  std::vector<std::string> members;
  const std::string path = PackageArchivePath(id);
  ZipReader reader;
  if (path.empty() || reader.open(path) != DUNZIP_OK) return members;
  ZipEntry entry;
  for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) {
    std::string relative;
    bool isFolder = false;
    if (!zipNameToRelativePath(entry.name, &relative, &isFolder)) continue;
    members.push_back(isFolder ? relative + "\\" : relative);
  }
  return members;
}

// Where an install-files row puts a member of install.zip below the home
// folder; empty for a member that no row copies there. A member below a
// folder entry goes with the folder's tree.
std::string InstallMemberBelowHome(const std::string& member) {
  const size_t slash = member.find('\\');
  const std::string top = member.substr(0, slash);
  const InstallRow* row = FindInstallRow(top);
  if (row == nullptr || !InstallRowCopies(*row) ||
      (row->place != InstallPlace::kHomeBin && row->place != InstallPlace::kPriceListTemplate)) {
    return std::string();
  }
  std::string path = std::string(InstallPlaceSubPath(row->place)).substr(1) + "\\" +
                     InstallCopyName(*row, top);
  return slash == std::string::npos ? path : path + member.substr(slash);
}

std::wstring ProgramFolderWide() {
  std::vector<wchar_t> path(MAX_PATH + 1);
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) return std::wstring();
    if (length < size) {
      const std::wstring program(path.data(), length);
      const size_t slash = program.find_last_of(L"\\/");
      return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
    }
    if (path.size() > 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}

// A path for the wide file calls that holds more than MAX_PATH characters too.
std::wstring ExtendedPath(const std::wstring& path) {
  if (path.size() < MAX_PATH) return path;
  if (path.size() > 2 && path[1] == L':') return L"\\\\?\\" + path;
  if (path.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return path;
}

bool WideFolderExists(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(ExtendedPath(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The 8.3 form of an existing folder as the code page writes it; the folder
// itself when it has none.
std::string ShortFormOf(const std::wstring& folder) {
  const std::wstring extended = ExtendedPath(folder);
  std::vector<wchar_t> buffer(extended.size() + 1);
  DWORD length = GetShortPathNameW(extended.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetShortPathNameW(extended.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  }
  if (length == 0 || length >= buffer.size()) return AnsiFromWide(folder);
  std::wstring shortForm(buffer.data(), length);
  if (extended != folder && shortForm.compare(0, 4, L"\\\\?\\") == 0) {
    shortForm = shortForm.compare(4, 4, L"UNC\\") == 0 ? L"\\" + shortForm.substr(7)
                                                       : shortForm.substr(4);
  }
  return AnsiFromWide(shortForm);
}

// The deepest file, as the message names it.
std::string DeepestText(const std::string& relative) {
  if (relative.empty() || relative.back() != '\\') return relative;
  return "a file in " + relative.substr(0, relative.size() - 1);
}

const StopCode* Stop(const StopCode& code, const std::string& text) {
  ShowMessageBox(text, MB_OK, kBoxTracedByCaller);
  WriteTrace(text);
  return &code;
}

const StopCode* StopUnheld(const char* what, const std::string& name, const char* remedy = "") {
  return Stop(kStopPathNotRepresentable, Format(kNameUnheld, what, name.c_str(), GetACP(), remedy));
}

// A stop when the folder (named `name` in the text) of `folderLength`
// characters, or the folder itself (`ownExcess`), leaves no room for `files`.
const StopCode* StopWhenTooLong(const char* what, const std::string& name, size_t folderLength,
                                const std::vector<std::string>& files, const char* whose,
                                size_t ownExcess = 0) {
  const std::string deepest = DeepestBelow(files);
  const size_t excess = std::max(ownExcess, PathExcess(folderLength, deepest));
  if (excess == 0) return nullptr;
  return Stop(kStopPathTooLong,
              Format(kPathTooLong, what, static_cast<unsigned>(excess), whose, name.c_str(),
                     DeepestText(deepest).c_str(), static_cast<unsigned>(RoomBelow(deepest)),
                     static_cast<unsigned>(kLongestPath)));
}

const char kPackageWrites[] = "this package writes below it";

const StopCode* CheckPackageFolder() {
  const std::wstring folder = ProgramFolderWide();
  if (!AnsiHolds(folder)) {
    return StopUnheld("package folder", AnsiShowingUnheld(folder), kCopyElsewhere);
  }
  // The trace, the tag file and the archives, all in the folder itself.
  std::vector<std::string> names = {"qel_inst.trc", kPackageTagFile, kPriceListShortName};
  for (const PackageArchive& archive : kPackageArchives) names.push_back(archive.fileName);
  size_t longest = 0;
  for (const std::string& name : names) longest = std::max(longest, name.size());
  const size_t length = PackageDir.size() + 1 + longest;
  if (length <= kLongestPath) return nullptr;
  return Stop(kStopPathTooLong,
              Format("The package folder's path is too long by %u characters for the files this "
                     "program reads and writes in it: %s. Installation will be terminated now.",
                     static_cast<unsigned>(length - kLongestPath), PackageDir.c_str()));
}

// The home folder as a message names it: as recorded and, where that differs,
// in the form the run uses.
std::string HomeName(const std::string& recorded, const std::string& used) {
  if (recorded.empty()) return used;
  std::string name = "home_path " + recorded;
  if (!EqualsNoCase(recorded, used)) name += " (" + used + " as this program names it)";
  return name;
}

const StopCode* CheckHomeFolder() {
  std::wstring recorded;
  // A relative one is the main installation check's to refuse.
  const bool exists = RecordedHomeFolderWide(&recorded) && IsAbsolutePath(AnsiFromWide(recorded)) &&
                      WideFolderExists(recorded);
  const std::string home = GetHomeDir();
  if (exists) {
    if (!AnsiHolds(recorded)) {
      return StopUnheld("home folder", "home_path " + AnsiShowingUnheld(recorded));
    }
    // No home folder for the run although one is there, that its own check would
    // take: it is longer than the program's calls take, or its 8.3 form is.
    const std::string longForm = AnsiFromWide(recorded);
    if (home.empty() && (recorded.size() > kLongestPath ||
                         CheckInstallationFolder(longForm) == FolderCheck::kAccepted)) {
      const std::string used = ShortFormOf(recorded);
      return StopWhenTooLong("home folder", HomeName(longForm, used), used.size(),
                             HomeFilesOfPackage(), kPackageWrites,
                             recorded.size() > kLongestPath ? recorded.size() - kLongestPath : 0);
    }
  }
  if (home.empty()) return nullptr;
  return StopWhenTooLong("home folder", HomeName(AnsiFromWide(recorded), home), home.size(),
                         HomeFilesOfPackage(), kPackageWrites);
}

const StopCode* CheckTrilogyFolders() {
  const TrilogyFolderSet folders = ReadTrilogyFolders();
  // The Dll Path names the EngSvr and DUDudazuDod folders too.
  const std::vector<const std::string*> fromLib = {&TrilogyFolders.lib, &TrilogyFolders.engSvr,
                                                   &TrilogyFolders.duDudazuDod};
  for (const TrilogyFolderValue& value : TrilogyFolderValues()) {
    const std::string* member = &(TrilogyFolders.*value.folder);
    bool written = !TrilogyFilesOfPackage(member).empty();
    if (member == &TrilogyFolders.lib) {
      for (const std::string* derived : fromLib) written = written || !TrilogyFilesOfPackage(derived).empty();
    }
    std::wstring wide;
    if (!written || value.keyPath.empty() ||
        !RegReadWideString(HKEY_LOCAL_MACHINE, value.keyPath, value.valueName, &wide) ||
        AnsiHolds(wide)) {
      continue;
    }
    return StopUnheld("Trilogy runtime folder",
                      std::string(value.what) + " " + AnsiShowingUnheld(wide));
  }
  for (const std::string* member :
       {&TrilogyFolders.lib, &TrilogyFolders.scBackbone, &TrilogyFolders.scFormServer,
        &TrilogyFolders.scDiagramServer, &TrilogyFolders.engSvr, &TrilogyFolders.duDudazuDod}) {
    const std::string& folder = TrilogyFolderIn(folders, member);
    // A refused folder gets none of its files.
    if (CheckInstallationFolder(folder) != FolderCheck::kAccepted) continue;
    const StopCode* stop =
        StopWhenTooLong("Trilogy runtime folder", TrilogyFolderWhat(member) + " " + folder,
                        folder.size(), TrilogyFilesOfPackage(member), kPackageWrites);
    if (stop != nullptr) return stop;
  }
  return nullptr;
}

}  // namespace

size_t RoomBelow(const std::string& relative) {
  const size_t slash = relative.rfind('\\');
  const size_t folderPart = slash == std::string::npos ? 0 : slash + 1;
  return folderPart + std::max(relative.size() - folderPart, kTemporaryNameRoom);
}

std::string DeepestBelow(const std::vector<std::string>& relatives) {
  std::string deepest;
  size_t room = 0;
  for (const std::string& relative : relatives) {
    if (RoomBelow(relative) > room) {
      room = RoomBelow(relative);
      deepest = relative;
    }
  }
  return deepest;
}

size_t PathExcess(size_t folderLength, const std::string& relative) {
  const size_t length = folderLength + 1 + RoomBelow(relative);
  return length > kLongestPath ? length - kLongestPath : 0;
}

std::vector<std::string> HomeFilesOfPackage() {
  const std::string work = Format("Temp\\%s\\%08lx\\%s\\", ProgramBaseName().c_str(),
                                  static_cast<unsigned long>(GetCurrentProcessId()),
                                  kWorkFolderName);
  // A file in a work folder: what a nested archive puts there.
  std::vector<std::string> files = {work, "install\\LocalTag.dat", "debug\\app_log.000",
                                    "bin\\",
                                    std::string(InstallPlaceSubPath(InstallPlace::kPriceListTemplate))
                                            .substr(1) +
                                        "\\" + GetPriceListMember(PriceListMemberId::kTemplate).fileName};
  for (const PackageArchive& archive : kPackageArchives) {
    const PackageArchiveId id = static_cast<PackageArchiveId>(&archive - kPackageArchives);
    for (const std::string& member : MemberPaths(id)) {
      files.push_back(work + member);
      if (id == PackageArchiveId::kData) files.push_back("bin\\" + member);
      if (id == PackageArchiveId::kInstall) {
        const std::string below = InstallMemberBelowHome(member);
        if (!below.empty()) files.push_back(below);
      }
      if (id == PackageArchiveId::kModel) {
        const ModelDirRow* row = FindModelDirRow(member.substr(member.rfind('\\') + 1));
        if (row != nullptr) files.push_back(std::string("config\\") + row->folder + "\\");
      }
    }
  }
  return files;
}

std::vector<std::string> TrilogyFilesOfPackage(const std::string* folder) {
  std::vector<std::string> files;
  for (const auto& runtime : kRuntimeArchiveFolders) {
    if (runtime.folder != folder) continue;
    for (const std::string& member : MemberPaths(runtime.archive)) files.push_back(member);
  }
  return files;
}

const StopCode* CheckRunPaths() {
  const StopCode* stop = CheckPackageFolder();
  if (stop == nullptr) stop = CheckHomeFolder();
  if (stop == nullptr) stop = CheckTrilogyFolders();
  // The steps read the Selling Chain's version when they come to it.
  ResetSellingChainVersion();
  return stop;
}
