// The answers of the crafted zip fixtures, member by member, that every
// extraction path gives: verdicts.txt, written by tests/fixtures/zip/patch_zip.py.
// A line holds the archive, its pass phrase ("-" for none) and the answers; the
// word "native" or "windows" on it makes it one build's alone. Portable, so that
// the native tests and the Windows tests read the file alike.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ziplib/dunzip.h"

struct ZipVerdict {
  std::string archive;
  std::string pass;  // empty: none
  std::vector<DunzipResult> results;
};

// The lines of the file at `path` that hold for `build` ("native" or "windows").
inline std::vector<ZipVerdict> ReadZipVerdicts(const std::string& path, const std::string& build) {
  const std::string other = build == "native" ? "windows" : "native";
  std::vector<ZipVerdict> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    ZipVerdict v;
    std::string pass, word;
    words >> v.archive >> pass;
    v.pass = pass == "-" ? "" : pass;
    bool otherOnly = false;
    while (words >> word) {
      if (word == other) {
        otherOnly = true;
      } else if (word != build) {
        v.results.push_back(static_cast<DunzipResult>(std::stoi(word)));
      }
    }
    if (!otherOnly) out.push_back(v);
  }
  return out;
}
