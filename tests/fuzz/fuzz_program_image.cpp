// The PE reader of the package check (tools/pkgbuild/program_image) on
// arbitrary bytes. Properties:
//  - it ends, and reads nothing outside the bytes (the sanitizers);
//  - a file it refuses gets a reason that says which kind ("not a PE file",
//    "a damaged PE file: ...");
//  - what it reads comes from the bytes: the signature is a piece of them,
//    export names are non-empty texts without a zero of at most 1024 bytes;
//  - a second read of the same bytes gives the same result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "tools/pkgbuild/program_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ProgramImage image;
  std::string problem;
  const bool read = ReadProgramImage(bytes, &image, &problem);
  if (!read) {
    FUZZ_CHECK(problem.compare(0, 13, "not a PE file") == 0 ||
               problem.compare(0, 19, "a damaged PE file: ") == 0);
  } else {
    FUZZ_CHECK(image.signature.empty() || image.certificateTable);
    FUZZ_CHECK(image.signature.empty() || bytes.find(image.signature) != std::string::npos);
    for (const std::string& name : image.exports) {
      FUZZ_CHECK(!name.empty() && name.size() <= 1024 && name.find('\0') == std::string::npos);
    }
    FUZZ_CHECK(!image.version.present || image.version.strings.size() <= size);
    FUZZ_CHECK(!MachineName(image.machine).empty());
    FUZZ_CHECK(!VersionText(image.version.file).empty());
  }
  ProgramImage again;
  std::string problemAgain;
  FUZZ_CHECK(ReadProgramImage(bytes, &again, &problemAgain) == read);
  FUZZ_CHECK(problemAgain == problem && again.exports == image.exports &&
             again.signature == image.signature && again.version.strings == image.version.strings);
  return 0;
}
