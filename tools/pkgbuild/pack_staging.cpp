#include "tools/pkgbuild/pack_staging.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <system_error>

#include "framework/strings.h"
#include "tools/pkgbuild/package_layout.h"
#include "ziplib/zip_code_pages.h"
#include "ziplib/zip_file.h"
#include "ziplib/zip_reader.h"

const char kManifestFile[] = "manifest.ini";

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// kRefused means that KindOf has already added the error; callers just skip the path.
enum class Kind { kFile, kFolder, kRefused };

// A path for the zip core's narrow file functions: the ANSI code page's on
// Windows, where std::filesystem's narrow strings are UTF-8; the bytes as they
// are elsewhere. Empty when the ANSI code page cannot hold the path.
std::string DiskPath(const fs::path& path) {
#ifdef _WIN32
  const std::wstring wide = path.wstring();
  if (wide.empty()) return std::string();
  BOOL lost = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                         static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
  if (length <= 0 || lost) return std::string();
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      &narrow[0], length, nullptr, nullptr);
  return narrow;
#else
  return path.string();
#endif
}

// "install, qel_data, ..., sbwizsrv": the archives' staging folders in unpack order.
std::string StagingFolderNames() {
  std::string names;
  for (const PackageArchive& archive : kPackageArchives) {
    if (!names.empty()) names += ", ";
    names += archive.stagingName;
  }
  return names;
}

// "npl, apl and plist" (the staging folders) or "npl.zip, apl.zip and plist.zip".
std::string PriceListMemberNames(bool folders) {
  std::string names;
  for (size_t i = 0; i < kPriceListMemberCount; ++i) {
    if (i > 0) names += i + 1 == kPriceListMemberCount ? " and " : ", ";
    names += folders ? kPriceListMembers[i].stagingName : kPriceListMembers[i].fileName;
  }
  return names;
}

class Scanner {
 public:
  Scanner(const std::string& staging, unsigned codePage, std::vector<std::string>* errors)
      : root_(staging), codePage_(codePage), errors_(errors) {
    plan_.codePage = codePage;
  }

  StagingPlan Run();

 private:
  std::string Shown(const fs::path& path) const;
  void Refuse(const fs::path& path, const std::string& why) {
    errors_->push_back(Shown(path) + ": " + why);
  }
  std::vector<std::string> Names(const fs::path& folder);
  Kind KindOf(const fs::path& path);
  // Gives `take` each name of `folder` that is a file or a folder, in name
  // order; the others are refused.
  void Walk(const fs::path& folder,
            const std::function<void(const std::string& name, const fs::path& path, Kind kind)>& take);
  // The name as the package stores it: in UTF-8 from the file system, then in
  // the package's code page; false, with a refusal, when the name rule refuses it.
  bool NameFits(const fs::path& path, const std::string& zipName, std::string* stored);
  // The stored form of a name that NameFits takes (items and tag lines).
  std::string Stored(const std::string& name) const;
  void AddFile(const fs::path& path, const std::string& zipName, std::vector<StagedEntry>& entries);
  // An archive made elsewhere, stored as it is: every member name must be one
  // the installer writes under that very name.
  void AddReadyMade(const fs::path& path, const std::string& zipName,
                    std::vector<StagedEntry>& entries);
  void AddFolder(const fs::path& path, const std::string& zipName,
                 std::vector<StagedEntry>& entries);
  void AddTree(const fs::path& folder, const std::string& prefix,
               std::vector<StagedEntry>& entries);
  // A nested archive of `fileName` holding the tree of `folder`.
  StagedArchive NestedFromTree(const fs::path& folder, const std::string& fileName, bool encrypted);
  void AddNested(StagedArchive& outer, StagedArchive nested);
  void LeaveOut(const std::string& name, const std::string& why) {
    plan_.leftOut.push_back({name, why});
  }
  // True, and the nested archive left out, when its folder holds nothing.
  bool LeftOutWhenEmpty(const std::string& name, const fs::path& folder);
  void AddItem(const PackageArchive& archive, const std::string& name,
               const std::string& stagingName, char category) {
    plan_.items.push_back({archive.stagingName, name, stagingName, category});
  }

  // True when nothing before gave a source of the member `fileName` (seen holds
  // them upper-cased); otherwise false, with a refusal.
  bool FirstSource(std::set<std::string>& seen, const fs::path& path, const std::string& fileName);
  // The archive of `archive` made from its folder: `take` adds what each file or
  // folder in it makes, or refuses it (see Walk); the entries then go in name order.
  using Take = std::function<void(StagedArchive& out, const std::string& name,
                                  const fs::path& path, Kind kind)>;
  StagedArchive ScanFolder(const PackageArchive& archive, const fs::path& folder, const Take& take);

  StagedArchive ScanInstall(const PackageArchive& archive, const fs::path& folder);
  StagedArchive ScanModel(const PackageArchive& archive, const fs::path& folder);
  StagedArchive ScanPriceList(const PackageArchive& archive, const fs::path& folder);
  StagedArchive ScanTree(const PackageArchive& archive, const fs::path& folder);
  StagedArchive ScanRuntime(const PackageArchive& archive, const fs::path& folder);
  void ReadManifest(const fs::path& path);

  fs::path root_;
  unsigned codePage_;
  std::vector<std::string>* errors_;
  StagingPlan plan_;
};

// Works on the text of the path alone, so it can also name a folder that does not exist, as the
// left-out notes need.
std::string Scanner::Shown(const fs::path& path) const {
  const fs::path relative = path.lexically_relative(root_);
  if (relative.empty() || relative == ".") return "STAGING";
  return "STAGING/" + relative.generic_string();
}

// The names in a folder, in UTF-8, sorted; names that differ only in case are
// refused, since Windows would keep one of them.
std::vector<std::string> Scanner::Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().u8string());
  }
  if (ec) Refuse(folder, "cannot be listed (" + ec.message() + ")");
  std::sort(names.begin(), names.end());
  std::map<std::string, std::string> seen;
  for (const std::string& name : names) {
    auto [at, fresh] = seen.emplace(ToUpperAscii(name), name);
    if (!fresh) {
      Refuse(folder / fs::u8path(name), "differs from " + at->second + " only in case; Windows keeps one name");
    }
  }
  return names;
}

Kind Scanner::KindOf(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, where status would look through it. A link to a file
  // counts as that file; a link to a folder is refused, which also keeps the recursion in AddTree
  // from running round a loop of links.
  const fs::file_status own = fs::symlink_status(path, ec);
  if (fs::is_symlink(own)) {
    const fs::file_status target = fs::status(path, ec);
    if (fs::is_regular_file(target)) return Kind::kFile;
    Refuse(path, fs::is_directory(target) ? "is a link to a folder; qel_pack follows links to "
                                            "files only"
                                          : "is a link to nothing");
    return Kind::kRefused;
  }
  if (fs::is_regular_file(own)) return Kind::kFile;
  if (fs::is_directory(own)) return Kind::kFolder;
  Refuse(path, "is neither a file nor a folder");
  return Kind::kRefused;
}

void Scanner::Walk(const fs::path& folder,
                   const std::function<void(const std::string&, const fs::path&, Kind)>& take) {
  for (const std::string& name : Names(folder)) {
    const fs::path path = folder / fs::u8path(name);
    const Kind kind = KindOf(path);
    if (kind != Kind::kRefused) take(name, path, kind);
  }
}

bool Scanner::NameFits(const fs::path& path, const std::string& zipName, std::string* stored) {
  const std::string problem = StagedNameProblem(zipName, codePage_, stored);
  if (problem.empty()) return true;
  Refuse(path, problem);
  return false;
}

std::string Scanner::Stored(const std::string& name) const {
  std::string stored;
  return StagedNameProblem(name, codePage_, &stored).empty() ? stored : name;
}

void Scanner::AddFile(const fs::path& path, const std::string& zipName,
                      std::vector<StagedEntry>& entries) {
  std::string stored;
  if (!NameFits(path, zipName, &stored)) return;
  const zipfs::FileStatus status = zipfs::status(DiskPath(path));
  if (!status.exists) {
    Refuse(path, "cannot be read");
    return;
  }
  StagedEntry entry;
  entry.diskPath = DiskPath(path);
  entry.zipName = stored;
  entry.size = status.size;
  entry.mtime = status.mtime;
  entries.push_back(entry);
}

void Scanner::AddFolder(const fs::path& path, const std::string& zipName,
                        std::vector<StagedEntry>& entries) {
  std::string stored;
  if (!NameFits(path, zipName + "/", &stored)) return;
  StagedEntry entry;
  entry.zipName = stored;
  entry.folder = true;
  entry.mtime = zipfs::status(DiskPath(path)).mtime;
  entries.push_back(entry);
  AddTree(path, zipName + "/", entries);
}

void Scanner::AddReadyMade(const fs::path& path, const std::string& zipName,
                           std::vector<StagedEntry>& entries) {
  AddFile(path, zipName, entries);
  ZipReader reader;
  if (reader.open(DiskPath(path)) != DUNZIP_OK) {
    Refuse(path, "is no zip archive, or its directory is damaged: the installer cannot unzip it");
    return;
  }
  ZipEntry entry;
  for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) {
    const std::string problem = NameProblem(entry.name, entry.isMarkedUtf8(), codePage_);
    if (!problem.empty()) Refuse(path, NameShown(entry.name, codePage_) + ": " + problem);
  }
}

void Scanner::AddTree(const fs::path& folder, const std::string& prefix,
                      std::vector<StagedEntry>& entries) {
  Walk(folder, [&](const std::string& name, const fs::path& path, Kind kind) {
    if (kind == Kind::kFolder) {
      AddFolder(path, prefix + name, entries);
    } else {
      AddFile(path, prefix + name, entries);
    }
  });
}

StagedArchive Scanner::NestedFromTree(const fs::path& folder, const std::string& fileName,
                                      bool encrypted) {
  StagedArchive nested;
  nested.fileName = fileName;
  nested.encrypted = encrypted;
  // The empty prefix makes the names relative to this folder, so its own name does not appear
  // inside the nested archive.
  AddTree(folder, "", nested.entries);
  return nested;
}

void Scanner::AddNested(StagedArchive& outer, StagedArchive nested) {
  // The placeholder has a name but no disk path, and holds the nested archive's place among the
  // outer entries. Callers sort the entries but not the nested list, so the two belong together by
  // name and not by position.
  StagedEntry placeholder;
  placeholder.zipName = nested.fileName;
  outer.entries.push_back(placeholder);
  outer.nested.push_back(std::move(nested));
}

bool Scanner::LeftOutWhenEmpty(const std::string& name, const fs::path& folder) {
  std::error_code ec;
  // When the folder cannot be read this answers false, so the scan that follows lists it and
  // reports the failure.
  if (!fs::is_empty(folder, ec) || ec) return false;
  LeaveOut(name, Shown(folder) + " is empty");
  return true;
}

bool Scanner::FirstSource(std::set<std::string>& seen, const fs::path& path,
                          const std::string& fileName) {
  if (seen.insert(ToUpperAscii(fileName)).second) return true;
  Refuse(path, "a second source of " + fileName);
  return false;
}

StagedArchive Scanner::ScanFolder(const PackageArchive& archive, const fs::path& folder,
                                  const Take& take) {
  StagedArchive out;
  out.fileName = archive.fileName;
  Walk(folder, [&](const std::string& name, const fs::path& path, Kind kind) {
    take(out, name, path, kind);
  });
  std::sort(out.entries.begin(), out.entries.end(),
            [](const StagedEntry& a, const StagedEntry& b) { return a.zipName < b.zipName; });
  return out;
}

StagedArchive Scanner::ScanInstall(const PackageArchive& archive, const fs::path& folder) {
  std::set<std::string> nestedSeen;  // upper-cased nested archive names
  StagedArchive scanned = ScanFolder(archive, folder, [&](StagedArchive& install,
                                                          const std::string& name,
                                                          const fs::path& path, Kind kind) {
    const NestedArchive* nested = FindInstallNested(name);
    if (nested && !FirstSource(nestedSeen, path, nested->fileName)) return;
    if (nested && kind == Kind::kFolder && EqualsNoCase(name, nested->stagingName)) {
      if (LeftOutWhenEmpty(std::string(archive.fileName) + "/" + nested->fileName, path)) return;
      StagedArchive inner;
      inner.fileName = nested->fileName;
      if (nested->onlyMember) {
        bool found = false;
        Walk(path, [&](const std::string& member, const fs::path& memberPath, Kind memberKind) {
          if (EqualsNoCase(member, nested->onlyMember) && memberKind == Kind::kFile) {
            AddFile(memberPath, member, inner.entries);
            found = true;
          } else {
            Refuse(memberPath, std::string("the installer takes only ") + nested->onlyMember +
                                   " from " + nested->fileName);
          }
        });
        if (!found) Refuse(path, std::string("holds no ") + nested->onlyMember);
      } else {
        inner = NestedFromTree(path, nested->fileName, true);
      }
      AddNested(install, std::move(inner));
      AddItem(archive, nested->fileName, Stored(name), kInstallCategory);
    } else if (nested && kind == Kind::kFile && EqualsNoCase(name, nested->fileName)) {
      AddReadyMade(path, name, install.entries);
      AddItem(archive, Stored(name), "", kInstallCategory);
    } else if (const InstallRow* row = FindInstallRow(name)) {
      if (kind == Kind::kFolder && !InstallRowCopies(*row)) {
        Refuse(path, "is a folder, but the install-files step reads a file of this name (" +
                         InstallRowUse(*row, name) + ")");
        return;
      }
      if (kind == Kind::kFolder) {
        AddFolder(path, name, install.entries);
      } else {
        AddFile(path, name, install.entries);
      }
      AddItem(archive, Stored(name), "", row->category);
    } else {
      Refuse(path, "no row of the install-files step takes this name; the installer would "
                   "ignore it");
    }
  });
  for (const NestedArchive& nested : kInstallNestedArchives) {
    if (!nestedSeen.count(ToUpperAscii(nested.fileName))) {
      LeaveOut(std::string(archive.fileName) + "/" + nested.fileName,
               "no folder " + Shown(folder / nested.stagingName));
    }
  }
  return scanned;
}

StagedArchive Scanner::ScanModel(const PackageArchive& archive, const fs::path& folder) {
  std::set<std::string> seen;
  return ScanFolder(archive, folder, [&](StagedArchive& model, const std::string& name,
                                         const fs::path& path, Kind kind) {
    const std::string archiveName = kind == Kind::kFolder ? name + ".ZIP" : name;
    if (ModelFolderForArchive(archiveName).empty()) {
      Refuse(path, "no model folder takes " + archiveName + "; the installer would skip it");
      return;
    }
    if (!FirstSource(seen, path, archiveName)) return;
    if (kind == Kind::kFolder) {
      std::string stored;
      if (!NameFits(path, archiveName, &stored)) return;
      if (LeftOutWhenEmpty(std::string(archive.fileName) + "/" + archiveName, path)) return;
      AddNested(model, NestedFromTree(path, stored, true));
      AddItem(archive, stored, Stored(name), archive.category);
    } else {
      AddReadyMade(path, name, model.entries);
      AddItem(archive, Stored(name), "", archive.category);
    }
  });
}

StagedArchive Scanner::ScanPriceList(const PackageArchive& archive, const fs::path& folder) {
  std::set<std::string> seen;
  return ScanFolder(archive, folder, [&](StagedArchive& lists, const std::string& name,
                                         const fs::path& path, Kind kind) {
    const NestedArchive* member = FindPriceListMember(name);
    const bool asFolder = member && kind == Kind::kFolder && EqualsNoCase(name, member->stagingName);
    const bool asFile = member && kind == Kind::kFile && EqualsNoCase(name, member->fileName);
    if (!asFolder && !asFile) {
      Refuse(path, "the price-list archive carries only " + PriceListMemberNames(true) +
                   " (as folders, or as " + PriceListMemberNames(false) + ")");
      return;
    }
    if (!FirstSource(seen, path, member->fileName)) return;
    if (asFolder) {
      if (LeftOutWhenEmpty(std::string(archive.fileName) + "/" + member->fileName, path)) return;
      AddNested(lists, NestedFromTree(path, member->fileName, member->encrypted));
    } else {
      AddReadyMade(path, name, lists.entries);
    }
  });
}

StagedArchive Scanner::ScanTree(const PackageArchive& archive, const fs::path& folder) {
  StagedArchive tree;
  tree.fileName = archive.fileName;
  AddTree(folder, "", tree.entries);
  for (const StagedEntry& entry : tree.entries) {
    // Only top-level names become items. For "fonts/a.ttf" top is "fonts", which equals neither
    // form, so it is passed over; "fonts/" and "readme.txt" each give one item. Without a slash,
    // substr takes the whole name.
    const std::string top = entry.zipName.substr(0, entry.zipName.find('/'));
    if (entry.zipName == top || entry.zipName == top + "/") {
      AddItem(archive, top, "", archive.category);
    }
  }
  return tree;
}

StagedArchive Scanner::ScanRuntime(const PackageArchive& archive, const fs::path& folder) {
  StagedArchive runtime;
  runtime.fileName = archive.fileName;
  Walk(folder, [&](const std::string& name, const fs::path& path, Kind kind) {
    if (kind == Kind::kFolder) {
      Refuse(path, "is a folder; the runtime component step copies files only");
      return;
    }
    AddFile(path, name, runtime.entries);
    AddItem(archive, Stored(name), "", archive.category);
  });
  return runtime;
}

void Scanner::ReadManifest(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Refuse(path, "is missing: it gives the tag values of package.tag");
    return;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<ManifestLine> lines;
  ParseManifest(text, &lines, errors_, &plan_.identity);
  // package.tag is read in the package's code page, as the names are.
  for (ManifestLine& line : lines) {
    for (std::string* part : {&line.name, &line.value}) {
      std::string bytes;
      std::string bad;
      if (!zipToCodePage(*part, codePage_, &bytes, &bad)) {
        errors_->push_back(std::string(kManifestFile) + " line " + std::to_string(line.lineNumber) +
                           ": \"" + *part + "\" holds \"" + bad + "\", which code page " +
                           std::to_string(codePage_) + " cannot hold");
      }
      *part = bytes;
    }
  }
  plan_.tagLines = PlanTagLines(lines, plan_.items, errors_);
}

StagingPlan Scanner::Run() {
  std::error_code ec;
  if (!fs::is_directory(root_, ec)) {
    errors_->push_back(root_.string() + ": not a folder");
    return plan_;
  }
  std::map<const PackageArchive*, fs::path> folders;
  fs::path manifest = root_ / kManifestFile;
  for (const std::string& name : Names(root_)) {
    const fs::path path = root_ / fs::u8path(name);
    if (EqualsNoCase(name, kManifestFile)) {
      manifest = path;
      continue;
    }
    const PackageArchive* archive = FindArchiveByStagingName(name);
    if (archive && EqualsNoCase(name, archive->stagingName) && fs::is_directory(path, ec)) {
      folders[archive] = path;
    } else {
      Refuse(path, "is not a package archive's folder (" + StagingFolderNames() + ") nor " +
                   kManifestFile);
    }
  }
  for (const PackageArchive& archive : kPackageArchives) {
    auto found = folders.find(&archive);
    if (found == folders.end()) {
      LeaveOut(archive.fileName, "no folder " + Shown(root_ / archive.stagingName));
      continue;
    }
    const fs::path& folder = found->second;
    switch (archive.role) {
      case ArchiveRole::kInstall: plan_.archives.push_back(ScanInstall(archive, folder)); break;
      case ArchiveRole::kModel: plan_.archives.push_back(ScanModel(archive, folder)); break;
      case ArchiveRole::kPriceList: plan_.archives.push_back(ScanPriceList(archive, folder)); break;
      case ArchiveRole::kData:
      case ArchiveRole::kSupport: plan_.archives.push_back(ScanTree(archive, folder)); break;
      case ArchiveRole::kRuntime: plan_.archives.push_back(ScanRuntime(archive, folder)); break;
    }
  }
  if (folders.empty()) {
    Refuse(root_, "holds no archive's folder: a package carries at least one archive (" +
                  StagingFolderNames() + ")");
  }
  ReadManifest(manifest);
  return std::move(plan_);
}

}  // namespace

uint64_t StagedArchive::Bytes() const {
  uint64_t total = 0;
  // Adds up this archive's own entries only; the contents of its nested archives are not included.
  for (const StagedEntry& entry : entries) total += entry.size;
  return total;
}

StagingPlan ScanStaging(const std::string& staging, std::vector<std::string>* errors,
                        unsigned codePage) {
  return Scanner(staging, codePage, errors).Run();
}
