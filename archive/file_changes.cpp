#include "archive/file_changes.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "framework/file_io.h"
#include "framework/folder_walker.h"
#include "framework/paths.h"
#include "framework/strings.h"
#include "settings/archive_settings.h"
#include "ziplib/zip_crypt.h"
#include "ziplib/zip_names.h"
#include "ziplib/zip_reader.h"

namespace {

// The kind of a folder entry from its attributes in the listing. A host link to
// a file, which Wine shows as a plain file, counts as a file here: telling it
// would cost a look at every name.
PathKind KindOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
  return PathKind::kFile;
}

using Listing = std::map<std::string, DWORD, NoCaseLess>;

Listing ListFolder(const std::string& folder) {
  Listing entries;
  for (FolderWalker walker(folder, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
    entries.emplace(walker.Name(), walker.Attributes());
  }
  return entries;
}

void AppendRemoval(const std::string& path, PathKind kind, std::vector<FileChange>& changes) {
  if (kind == PathKind::kFolder) {
    for (const auto& entry : ListFolder(path)) {
      AppendRemoval(JoinPath(path, entry.first), KindOf(entry.second), changes);
    }
    return;
  }
  if (kind != PathKind::kMissing) changes.push_back({path, kind, "", "", ""});
}

void AppendTree(const std::string& source, PathKind sourceKind, const std::string& destination,
                PathKind destinationKind, std::vector<FileChange>& changes);

// A folder source onto the folder `destination` (or onto nothing): each entry
// onto its namesake, then the namesakes the source lacks.
void AppendFolderFill(const std::string& source, const std::string& destination,
                      bool destinationIsFolder, std::vector<FileChange>& changes) {
  const Listing present = destinationIsFolder ? ListFolder(destination) : Listing();
  std::set<std::string, NoCaseLess> names;
  for (FolderWalker walker(source, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
    names.insert(walker.Name());
    const auto namesake = present.find(walker.Name());
    AppendTree(walker.FullPath(), KindOf(walker.Attributes()), JoinPath(destination, walker.Name()),
               namesake == present.end() ? PathKind::kMissing : KindOf(namesake->second), changes);
  }
  for (const auto& entry : present) {
    if (names.count(entry.first) == 0) {
      AppendRemoval(JoinPath(destination, entry.first), KindOf(entry.second), changes);
    }
  }
}

void AppendTree(const std::string& source, PathKind sourceKind, const std::string& destination,
                PathKind destinationKind, std::vector<FileChange>& changes) {
  switch (sourceKind) {
    case PathKind::kFile:
      if (destinationKind == PathKind::kFolder) {
        AppendRemoval(destination, destinationKind, changes);
        destinationKind = PathKind::kMissing;
      }
      changes.push_back({destination, destinationKind, source, "", ""});
      return;
    case PathKind::kFolder:
      if (destinationKind == PathKind::kFile || destinationKind == PathKind::kLink) {
        // The file or link in the folder's place goes once the new tree stands.
        AppendRemoval(destination, destinationKind, changes);
      }
      AppendFolderFill(source, destination, destinationKind == PathKind::kFolder, changes);
      return;
    case PathKind::kMissing:
    case PathKind::kLink:
      return;
  }
}

}  // namespace

void AppendCopyChanges(const TreeCopy& copy, CopyRule rule, std::vector<FileChange>& changes) {
  if (copy.destination.empty()) return;
  const PathKind sourceKind = GetPathKind(copy.source);
  const PathKind destinationKind = GetPathKind(copy.destination);
  if (rule == CopyRule::kFileOnly &&
      (sourceKind != PathKind::kFile || destinationKind == PathKind::kFolder)) {
    return;
  }
  AppendTree(copy.source, sourceKind, copy.destination, destinationKind, changes);
}

void AppendUnzipChanges(const std::string& archive, const std::string& destination,
                        std::vector<FileChange>& changes) {
  if (archive.empty() || destination.empty()) return;
  ZipReader reader;
  if (reader.open(archive) != DUNZIP_OK) return;
  ZipEntry entry;
  for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) {
    std::string relative;
    bool isFolder = false;
    if (!zipNameToRelativePath(entry.name, &relative, &isFolder) || isFolder ||
        entry.isSymbolicLink()) {
      continue;
    }
    const std::string path = JoinPath(destination, relative);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const PathKind now = attributes == INVALID_FILE_ATTRIBUTES ? PathKind::kMissing : KindOf(attributes);
    if (now == PathKind::kFolder) continue;
    changes.push_back({path, now, "", archive, entry.name});
  }
}

namespace {

// One archive of the members compared: open once, its members by name.
struct ComparedArchive {
  ZipReader reader;
  bool open = false;
  std::map<std::string, ZipEntry> members;
};

}  // namespace

void DropUnchangedFiles(std::vector<FileChange>& changes) {
  std::map<std::string, std::unique_ptr<ComparedArchive>, NoCaseLess> archives;
  const std::string& passPhrase = ArchivePassPhrase();
  const ZipCipher keys(passPhrase.c_str());
  const ZipCipher* keysOrNull = passPhrase.empty() ? nullptr : &keys;
  auto memberHeld = [&](const FileChange& change) {
    std::unique_ptr<ComparedArchive>& archive = archives[change.archive];
    if (!archive) {
      archive.reset(new ComparedArchive);
      archive->open = archive->reader.open(change.archive) == DUNZIP_OK;
      ZipEntry entry;
      for (uint64_t i = 0; archive->open && archive->reader.entry(i, &entry) == DUNZIP_OK; ++i) {
        archive->members.emplace(entry.name, entry);  // the first of a name, as it lists it
      }
    }
    const auto member = archive->members.find(change.member);
    return member != archive->members.end() &&
           archive->reader.holdsMember(member->second, change.path, keysOrNull);
  };
  auto unchanged = [&](const FileChange& change) {
    if (change.now != PathKind::kFile || change.Removed()) return false;
    // A host link to a file, which the listing shows as a plain file, is a
    // link to a copy (replaced as a name) but a file to the unzip library.
    if (!change.source.empty()) {
      return SameFileBytes(change.source, change.path) && GetPathKind(change.path) == PathKind::kFile;
    }
    return memberHeld(change);
  };
  changes.erase(std::remove_if(changes.begin(), changes.end(), unchanged), changes.end());
}
