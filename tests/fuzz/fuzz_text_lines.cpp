// The package.tag and LocalTag.dat line parser on arbitrary bytes: the file read
// into lines (ReadTextLines, with and without its size limit), written back
// (WriteTextLines), and split into fields (GetDelimitedField, DelimitedLine).
// Properties:
//  - the lines are the file split at LF, one CR before each LF dropped, no empty
//    entry for a final line end;
//  - a size limit below the file's size refuses it and says so;
//  - lines written (replacing the file, then appended) and read again come back
//    (a CR that ends a line aside: the native build writes LF alone, so the
//    reader takes it as part of the line end);
//  - the fields of a line joined with their separator give the line back, and
//    every index past the last field gives the empty text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "deploy/text_lines.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::string> ExpectedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : bytes) {
    if (c == '\n') {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

void CheckFields(const std::string& text, char separator) {
  int count = 1;
  for (char c : text) count += c == separator;
  std::string joined;
  const DelimitedLine line(text, separator);
  for (int i = 0; i < count; ++i) {
    const std::string field = GetDelimitedField(text, i, separator);
    FUZZ_CHECK(field.find(separator) == std::string::npos);
    FUZZ_CHECK(line.GetField(i) == field);
    if (i > 0) joined += separator;
    joined += field;
  }
  FUZZ_CHECK(joined == text);
  FUZZ_CHECK(GetDelimitedField(text, count, separator).empty());
  FUZZ_CHECK(GetDelimitedField(text, count + 1000, separator).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::ScratchRoot() + "/package.tag";
  FUZZ_CHECK(fuzz::WriteWholeFile(path, bytes));

  std::vector<std::string> lines = {"stale"};
  const std::vector<std::string> expected = ExpectedLines(bytes);
  FUZZ_CHECK(ReadTextLines(path, lines) == static_cast<int>(expected.size()));
  FUZZ_CHECK(lines == expected);

  bool tooLarge = false;
  std::vector<std::string> limited;
  FUZZ_CHECK(ReadTextLines(path, limited, static_cast<long long>(size), &tooLarge) ==
             static_cast<int>(expected.size()));
  FUZZ_CHECK(!tooLarge && limited == expected);
  if (size > 0) {
    FUZZ_CHECK(ReadTextLines(path, limited, static_cast<long long>(size) - 1, &tooLarge) == 0);
    FUZZ_CHECK(tooLarge && limited.empty());
  }

  const std::string copy = fuzz::ScratchRoot() + "/LocalTag.dat";
  FUZZ_CHECK(WriteTextLines(lines, copy, false) == static_cast<int>(lines.size()));
  std::vector<std::string> back;
  ReadTextLines(copy, back);
  std::vector<std::string> written = lines;
  for (std::string& line : written) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  FUZZ_CHECK(back == written);
  FUZZ_CHECK(WriteTextLines(lines, copy, true) == static_cast<int>(lines.size()));
  ReadTextLines(copy, back);
  const std::vector<std::string> once = written;
  written.insert(written.end(), once.begin(), once.end());
  FUZZ_CHECK(back == written);

  // Fields of the first line as the bookkeeping splits tag lines ("="), and of
  // the whole input at its first byte.
  if (!lines.empty()) CheckFields(lines[0], '=');
  if (size > 0) CheckFields(bytes.substr(1), bytes[0]);
  return 0;
}
