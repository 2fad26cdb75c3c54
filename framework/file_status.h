// File status: what a path names on the file system, as the folder-tree
// routines and the steps that walk folders need to know it.
#pragma once

#include <windows.h>

#include <string>

enum class PathKind {
  kMissing,  // empty, not there, or its status cannot be read
  kFile,
  kFolder,
  // A symbolic link or junction, to a file or to a folder (any reparse point).
  // The folder walkers treat it as a leaf: they never descend into it, write
  // through it or remove what it points to.
  kLink,
};

// True when something (a file, a folder or a link) stands at `path`; false for
// an empty path.
bool PathExists(const std::string& path);

// True when something stands at `path` that may be opened for reading and
// writing: as the C runtime tells it, there and without the read-only
// attribute; false for an empty path.
bool PathIsWritable(const std::string& path);

// The kind of `path`. A link is told by the reparse-point attribute, which is
// how Windows shows every link and Wine a host link to a folder. Wine shows a
// host link to a file as a plain file; such a path is told by where the system
// resolves it: somewhere else than at its own name in its folder.
PathKind GetPathKind(const std::string& path);

// Whether another program holds the existing file at `path` open, so that the
// file cannot be replaced now: it cannot be opened for writing without sharing
// (a read-only file, which cannot be opened for writing at all, is asked for
// its removal as a name instead: the steps clear that attribute before they
// replace a file). Opened for nothing but that question and closed at once.
// A link is asked for as itself, never for what it points to. Only a sharing
// or lock violation counts. False for an empty or missing path and a folder.
bool FileInUse(const std::string& path);

// Whether what stands at `path` shows the attributes of a folder. For a path
// GetPathKind takes for a link, that tells a link to a folder (or a folder
// junction) from a link to a file; on any other path it is true for a folder.
bool IsFolderLink(const std::string& path);

// Whether the two folders hold the same access list (byte for byte, with its
// control flags; "no list at all" is not an empty list). A file keeps its
// permissions when it is renamed, and a new file gets them from its folder, so
// a file taken from one such folder into the other is as a new file there.
// False when either cannot be read.
bool SameAccessList(const std::string& a, const std::string& b);

// The path the system reaches for the open `handle` (links followed), in DOS
// form and without a trailing backslash; empty when it cannot be told.
std::string ResolvedPathOf(HANDLE handle);

// The same for `path`, opened for nothing but that; empty when it cannot be
// opened.
std::string ResolvedPath(const std::string& path);
