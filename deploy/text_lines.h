// Text-file and text-field utilities: a text file read into a list of lines and
// written back, and the n-th field of a delimited text. Portable (no Windows
// headers), so the native build tests them too.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Replaces `lines` with the lines of the text file at `path` (LF or CR LF line
// ends; a final line end adds no empty entry). Returns their number; 0 and an
// empty list when the file cannot be read.
int ReadTextLines(const std::string& path, std::vector<std::string>& lines);

// The same for a file of at most `maxBytes` bytes. A larger file is not read:
// 0, an empty list, and *tooLarge (when given) set.
int ReadTextLines(const std::string& path, std::vector<std::string>& lines, long long maxBytes,
                  bool* tooLarge);

// Writes every text as one line, replacing the file or appending to it. Returns
// the number of lines written; 0 when the file cannot be opened.
int WriteTextLines(const std::vector<std::string>& lines, const std::string& path, bool append);

// The field with the zero-based `index` of `text`, split at `separator`; empty
// when the text has fewer fields.
std::string GetDelimitedField(const std::string& text, int index, char separator);

// A line and its separator.
class DelimitedLine {
 public:
  DelimitedLine(std::string text, char separator) : text_(std::move(text)), separator_(separator) {}
  virtual ~DelimitedLine() = default;
  std::string GetField(int index) const { return GetDelimitedField(text_, index, separator_); }

 private:
  std::string text_;
  char separator_;
};
