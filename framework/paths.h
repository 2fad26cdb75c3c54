// File paths: a folder and a name joined, the folder a path lies in, whether
// one path is another or lies below it, and (on Windows) the full and the long
// form of a path. Every module forms and compares paths with these.
// Portable but the Windows-only part below: the package builder's native build
// joins paths too.
#pragma once

#include <string>

// Joins a folder and a name with exactly one backslash between them. An empty
// folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder `path` lies in: what stands before its last backslash or slash,
// a root with its own ("C:\", "\"), "C:" for a drive-relative "C:name"; empty
// for a bare name.
std::string ParentFolder(const std::string& path);

// Whether `path` is `folder` or lies below it, case ignored; both in the same
// form (full and long, say). False for an empty folder.
bool IsSameOrBelow(const std::string& path, const std::string& folder);

#ifdef _WIN32

// The full form of `path` as the system makes it ("." and ".." resolved,
// slashes as backslashes, relative to the current folder); empty when it cannot
// be formed. A folder keeps a trailing backslash it was given.
std::string FullPath(const std::string& path);

// FullPath without trailing backslashes (a drive root keeps its own); empty
// when it cannot be formed.
std::string FullFolderPath(const std::string& path);

// The full path of the existing `path`, its short (8.3) parts in long form, so
// that names are found and compared without matching short names; the full path
// as it stands when nothing is there, `path` when no full path can be formed.
std::string LongFullPath(const std::string& path);

// `path` with the short (8.3) forms of its existing parts in their long form
// (the parts after the first missing one as they are); `path` itself when that
// cannot be told.
std::string LongPathForm(const std::string& path);

#endif
