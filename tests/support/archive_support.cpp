/*
 * Builds fixture paths, swaps the unzip library inside the test process, places or removes the
 * archive settings, and converts recorded dunzip calls to and from comparable text. The library
 * swap changes the shared DunzipLibrary() entry, so its scopes must end in reverse order of their
 * start.
 */
#include "tests/support/archive_support.h"

#include <windows.h>

#include <cstdio>
#include <sstream>

#include "settings/archive_settings.h"
#include "tests/support/test_env.h"

std::string ArchiveFixture(const std::string& name) {
  return FixtureDir() + "\\archive\\" + name;
}

std::string ArchiveLibFixture(const std::string& kind, const std::string& file) {
  return FixtureDir() + "\\archive_libs\\" + kind + "\\" + file;
}

ScopedUnzipLibrary::ScopedUnzipLibrary(const std::string& path)
    : path_(path), savedName_(DunzipLibrary().fileName) {
  // fileName points into path_, so path_ must stay unchanged while the binding lives. The old name
  // was saved in the initializer list, before this overwrites it.
  DunzipLibrary().fileName = path_.c_str();
  binding_.reset(new ZipLibraryBinding(DunzipLibrary()));
}

ScopedUnzipLibrary::~ScopedUnzipLibrary() {
  // Unbinds while fileName still points to the path that was bound.
  binding_.reset();
  DunzipLibrary().fileName = savedName_;
}

void InstallArchiveSettings(bool present) {
  std::string target = BinDir() + "\\" + kArchiveSettingsFile;
  if (present) {
    CopyFileA((FixtureDir() + "\\" + kArchiveSettingsFile).c_str(), target.c_str(), FALSE);
  } else {
    DeleteFileA(target.c_str());
  }
  // Must come after the file change, or a pass phrase read earlier would stay in use.
  ResetArchivePassPhrase();
}

std::vector<RecordedCall> ReadRecordedCalls(const std::string& path) {
  std::vector<RecordedCall> calls;
  std::istringstream lines(ReadFileBytes(path));
  std::string line;
  while (std::getline(lines, line)) {
    RecordedCall call;
    auto field = [&line](const std::string& name, const std::string& next) {
      size_t start = line.find(name + "=");
      if (start == std::string::npos) return std::string();
      start += name.size() + 1;
      // A value ends at the next field's name, not at a space, so "archive=C:\my dir\a.zip
      // destination=" yields the full path.
      size_t end = next.empty() ? line.size() : line.find(" " + next + "=", start);
      return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    };
    call.index = std::stoi(field("index", "archive"));
    call.archive = field("archive", "destination");
    call.destination = field("destination", "phrase");
    call.phraseLength = std::stoi(field("phrase", "record"));
    call.record = field("record", "");
    calls.push_back(call);
  }
  return calls;
}

std::string RecordHex(const std::vector<std::pair<int, unsigned>>& words) {
  unsigned char bytes[142] = {};
  for (const auto& word : words) {
    // Lowest byte first: the pair (4, 0x19) gives 19 00 00 00 at bytes 4 to 7. Offsets may not
    // exceed 138.
    for (int i = 0; i < 4; ++i) bytes[word.first + i] = (word.second >> (8 * i)) & 0xFF;
  }
  std::string hex;
  for (unsigned char b : bytes) {
    char pair[3];
    snprintf(pair, sizeof(pair), "%02x", b);
    hex += pair;
  }
  return hex;
}
