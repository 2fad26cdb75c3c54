#include "register/path_parts.h"

#include <windows.h>

namespace {

// Positions just past the last separator and of the last dot after it
// (npos when there is none), stepping over double-byte characters.
void Scan(const std::string& path, size_t* nameStart, size_t* lastDot) {
  *nameStart = 0;
  *lastDot = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') {
      *nameStart = i + 1;
      *lastDot = std::string::npos;
    } else if (c == '.') {
      *lastDot = i;
    }
  }
}

}  // namespace

std::string PathFileName(const std::string& path) {
  size_t start, dot;
  Scan(path, &start, &dot);
  return path.substr(start);
}

std::string PathExtension(const std::string& path) {
  size_t start, dot;
  Scan(path, &start, &dot);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string PathBaseName(const std::string& path) {
  size_t start, dot;
  Scan(path, &start, &dot);
  return path.substr(start, (dot == std::string::npos ? path.size() : dot) - start);
}
