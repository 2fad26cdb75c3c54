#include "framework/file_status.h"

#include <windows.h>

PathKind GetPathKind(const std::string& path) {
  if (path.empty()) return PathKind::kMissing;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kFile;
}
