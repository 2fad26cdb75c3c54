// File status: what a path names on the file system, as the folder-tree
// routines and the steps that walk folders need to know it.
#pragma once

#include <string>

enum class PathKind {
  kMissing,  // empty, not there, or its status cannot be read
  kFile,
  kFolder,
};

// The kind of `path`: kFolder when its status has the folder attribute, kFile
// for anything else that exists.
PathKind GetPathKind(const std::string& path);
