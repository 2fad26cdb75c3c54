// What a copy or an extraction of the deployment steps will do to the files at
// its destination, told before it runs and without changing anything: for each
// file, what stands at its path now and where its new bytes come from, or that
// it goes. The run works out every change of its steps from these before the
// first step that writes outside its work folder.
#pragma once

#include <string>
#include <vector>

#include "archive/folder_tree.h"
#include "framework/file_status.h"

struct FileChange {
  std::string path;     // the file at the destination, as the step names it
  PathKind now;         // what stands there now: kMissing, kFile or kLink
  std::string source;   // the file whose bytes it gets; empty for a member or a removal
  std::string archive;  // or the zip archive whose member `member` it gets
  std::string member;

  bool Removed() const { return source.empty() && archive.empty(); }
};

// How a step copies: with CopyTree (DeployCopy), or a file only (DeployFileCopy).
enum class CopyRule { kTree, kFileOnly };

// Appends the changes that copying copy.source onto copy.destination would
// make, in the order of the source's folders, as CopyTree makes them: a file
// onto its destination (a folder in its place goes with everything below it); a
// folder tree entry by entry onto its namesakes, then every entry of the
// destination that the source lacks removed. A link is a leaf: replaced or
// removed as a name, never followed; a link in the source, or a missing source,
// copies nothing. With kFileOnly only a file source whose destination is no
// folder changes anything. Folders are not listed, only the files below them.
void AppendCopyChanges(const TreeCopy& copy, CopyRule rule, std::vector<FileChange>& changes);

// Leaves out of `changes` every file whose bytes its step would leave as they
// are, keeping the order of the rest: an existing plain file (now kFile) whose
// new bytes are its own, told by the sizes first and only then by the bytes (a
// copy's source file side by side with it, SameFileBytes; a member decrypted
// with the archives' pass phrase and inflated against it, its CRC checked,
// ZipReader::holdsMember). The copy and the unzip steps leave such a file in
// place, its time and attributes too, so that neither its stamp nor its record
// changes. A new file, a link (replaced as a name), a removal, and a file that
// cannot be read stay in the list. Reads only; each archive is opened once.
void DropUnchangedFiles(std::vector<FileChange>& changes);

// Appends the changes that extracting `archive` into `destination` would make:
// one per file member whose name the unzip library takes (folder members, links
// and unsafe names are left out), in the archive's order, with its member name.
// An existing file is replaced; a folder in a member's place would fail that
// member and is left out. Nothing for an archive that cannot be read.
void AppendUnzipChanges(const std::string& archive, const std::string& destination,
                        std::vector<FileChange>& changes);
