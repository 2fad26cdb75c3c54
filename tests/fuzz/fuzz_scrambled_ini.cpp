// The scrambled INI reader and writer on arbitrary bytes. Properties:
//  - any text scrambles and unscrambles to itself, in memory and through a file
//    (WriteScrambledFile, ReadScrambledFile);
//  - any image of at least the header's four bytes unscrambles, and the file
//    unscrambler (UnscrambleIniFile, which streams) gives the same text as the
//    one in memory, leaving nothing at its plain path; a shorter image fails and
//    the file stays as it was;
//  - the INI lookup finds a value put first in the text, whatever follows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/scrambled_ini.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string folder = fuzz::ScratchRoot();
  const std::string path = folder + "/settings.dat";
  const std::string plainPath = folder + "/settings.plain";

  // The input as plain text.
  std::string back;
  FUZZ_CHECK(UnscrambleBytes(ScrambleBytes(bytes), back));
  FUZZ_CHECK(back == bytes);
  FUZZ_CHECK(WriteScrambledFile(path, bytes));
  back.clear();
  FUZZ_CHECK(ReadScrambledFile(path, back));
  FUZZ_CHECK(back == bytes);

  // The input as a scrambled image.
  std::string plain;
  const bool unscrambled = UnscrambleBytes(std::vector<uint8_t>(data, data + size), plain);
  FUZZ_CHECK(unscrambled == (size >= 4));
  FUZZ_CHECK(fuzz::WriteWholeFile(path, bytes));
  const bool fileUnscrambled = UnscrambleIniFile(path, plainPath);
  FUZZ_CHECK(fileUnscrambled == unscrambled);
  std::string onDisk;
  FUZZ_CHECK(ReadWholeFile(path, &onDisk));
  FUZZ_CHECK(onDisk == (unscrambled ? plain : bytes));
  std::string leftOver;
  FUZZ_CHECK(!ReadWholeFile(plainPath, &leftOver));

  // Lookups in arbitrary text, and of a value that stands first.
  std::string value;
  FindIniValue(bytes, "Archives", "PassPhrase", value);
  FindIniValue(plain, "APM", "ENABLED", value);
  value.clear();
  FUZZ_CHECK(FindIniValue("[Fuzz]\nKey = found \n" + bytes, "fuzz", "KEY", value));
  FUZZ_CHECK(value == "found");
  return 0;
}
