// Helpers of the archive tests: where the archive fixtures are, an unzip library
// bound in-process for the length of a test, and the archive settings beside the
// test program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/zip_binding.h"
#include "tests/support/test_env.h"  // ScopedEnvironment

// build\fixtures\archive\<name>.
std::string ArchiveFixture(const std::string& name);
// build\fixtures\archive_libs\<kind>\<file>: "recording" or "no_entry".
std::string ArchiveLibFixture(const std::string& kind, const std::string& file = "DUNZIP32.DLL");

// Binds DUNZIP32 from `path` (a full path) for the object's lifetime, as the
// program's start-up does; restores the library's name afterwards.
class ScopedUnzipLibrary {
 public:
  explicit ScopedUnzipLibrary(const std::string& path);
  ~ScopedUnzipLibrary();
  ScopedUnzipLibrary(const ScopedUnzipLibrary&) = delete;
  ScopedUnzipLibrary& operator=(const ScopedUnzipLibrary&) = delete;

 private:
  std::string path_;
  const char* savedName_;
  std::unique_ptr<ZipLibraryBinding> binding_;
};

// Puts the settings fixture (pass phrase of the test archives) beside the test
// program, or removes it, and makes the program read it afresh.
void InstallArchiveSettings(bool present);

// One call of the recording "dunzip", parsed from its record file.
struct RecordedCall {
  int index = -1;
  std::string archive;
  std::string destination;
  int phraseLength = 0;
  std::string record;  // hex of the 142 bytes, pointers and index zeroed
};
std::vector<RecordedCall> ReadRecordedCalls(const std::string& path);

// The hex text of 142 record bytes in which the given 32-bit words are set
// (offset, value pairs) and all else is 0.
std::string RecordHex(const std::vector<std::pair<int, unsigned>>& words);
