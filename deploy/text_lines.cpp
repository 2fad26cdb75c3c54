/*
 * Reads a text file into lines, writes lines back, and cuts one field out of a delimited text. The
 * reader takes the file in binary blocks and builds lines across block borders, while the writer
 * opens in text mode and leaves line ends to the C runtime. No state is kept between calls.
 */
#include "deploy/text_lines.h"

#include <cstdio>

#include "framework/scoped_resource.h"

int ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
  return ReadTextLines(path, lines, -1, nullptr);
}

int ReadTextLines(const std::string& path, std::vector<std::string>& lines, long long maxBytes,
                  bool* tooLarge) {
  lines.clear();
  if (tooLarge != nullptr) *tooLarge = false;
  if (path.empty()) return 0;
  ScopedFile file(fopen(path.c_str(), "rb"));
  if (!file) return 0;
  std::string current;
  char buffer[4096];
  size_t got;
  long long total = 0;
  while ((got = fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
    total += static_cast<long long>(got);
    // The total includes the block just read: a file of exactly maxBytes passes, one byte more
    // drops the lines gathered so far.
    if (maxBytes >= 0 && total > maxBytes) {
      lines.clear();
      if (tooLarge != nullptr) *tooLarge = true;
      return 0;
    }
    for (size_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        // A CR that ended the previous block is still in current here. Only one CR goes: "a\r\r\n"
        // gives "a\r".
        if (!current.empty() && current.back() == '\r') current.pop_back();
        lines.push_back(current);
        current.clear();
      } else {
        current += buffer[i];
      }
    }
  }
  // A last line without LF counts too, and keeps a trailing CR.
  if (!current.empty()) lines.push_back(current);
  return static_cast<int>(lines.size());
}

int WriteTextLines(const std::vector<std::string>& lines, const std::string& path, bool append) {
  if (path.empty()) return 0;
  ScopedFile file(fopen(path.c_str(), append ? "at" : "wt"));
  if (!file) return 0;
  for (const std::string& line : lines) {
    fwrite(line.data(), 1, line.size(), file.get());  // every byte, NULs too
    fputc('\n', file.get());
  }
  return static_cast<int>(lines.size());
}

std::string GetDelimitedField(const std::string& text, int index, char separator) {
  size_t start = 0;
  // For "a,b,c" and index 1, start moves to 2 and the field ends at 3: "b".
  for (int i = 0; i < index; ++i) {
    size_t found = text.find(separator, start);
    if (found == std::string::npos) return std::string();
    start = found + 1;
  }
  size_t end = text.find(separator, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
