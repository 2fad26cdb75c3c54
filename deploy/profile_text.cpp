#include "deploy/profile_text.h"

#include <cstring>

#include "framework/strings.h"

namespace {

const char kLineEnd[] = "\r\n";
const char kUtf8Mark[] = "\xEF\xBB\xBF";

// What the profile functions take for blanks around names and values (Ctrl-Z
// among them, which ends many old text files).
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string Trimmed(const std::string& text, size_t begin, size_t end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// One line of the text: its content [begin, contentEnd), without the CR LF or
// LF that ends it at [contentEnd, end); contentEnd == end for a last line
// without a line end.
struct Line {
  size_t begin = 0;
  size_t contentEnd = 0;
  size_t end = 0;
};

Line LineAt(const std::string& text, size_t begin) {
  Line line;
  line.begin = begin;
  const size_t lf = text.find('\n', begin);
  if (lf == std::string::npos) {
    line.contentEnd = line.end = text.size();
  } else {
    line.end = lf + 1;
    line.contentEnd = lf > begin && text[lf - 1] == '\r' ? lf - 1 : lf;
  }
  return line;
}

bool IsBlankLine(const std::string& text, const Line& line) {
  for (size_t i = line.begin; i < line.contentEnd; ++i) {
    if (!IsBlank(text[i])) return false;
  }
  return true;
}

// The section a "[name]" line opens; false for any other line.
bool SectionOf(const std::string& text, const Line& line, std::string* name) {
  size_t open = line.begin;
  while (open < line.contentEnd && IsBlank(text[open])) ++open;
  if (open == line.contentEnd || text[open] != '[') return false;
  size_t close = line.contentEnd;
  while (close > open + 1 && text[close - 1] != ']') --close;
  if (close == open + 1) return false;
  *name = Trimmed(text, open + 1, close - 1);
  return true;
}

// The key of a line in a section and where its value begins (npos without "=").
std::string KeyOf(const std::string& text, const Line& line, size_t* valueBegin) {
  const char* from = text.data() + line.begin;
  const void* equals = memchr(from, '=', line.contentEnd - line.begin);
  if (equals == nullptr) {
    *valueBegin = std::string::npos;
    return Trimmed(text, line.begin, line.contentEnd);
  }
  const size_t at = static_cast<size_t>(static_cast<const char*>(equals) - text.data());
  *valueBegin = at + 1;
  return Trimmed(text, line.begin, at);
}

// Where a line may follow `line`: after its line end, which a last line
// without one gets first.
size_t AfterLine(std::string* text, const Line& line) {
  if (line.end != line.contentEnd) return line.end;
  text->insert(line.end, kLineEnd);
  return line.end + strlen(kLineEnd);
}

}  // namespace

bool IsUtf16ProfileText(const std::string& text) {
  return text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') ||
                              (text[0] == '\xFE' && text[1] == '\xFF'));
}

bool SetProfileValue(std::string* text, const std::string& section, const std::string& key,
                     const std::string& value) {
  const std::string keyLine = key + "=" + value + kLineEnd;
  const size_t start = text->compare(0, strlen(kUtf8Mark), kUtf8Mark) == 0 ? strlen(kUtf8Mark) : 0;
  size_t at = start;
  bool inSection = false;
  Line lastFilled;  // the section's last line that is not blank
  while (at < text->size()) {
    const Line line = LineAt(*text, at);
    at = line.end;
    std::string name;
    if (SectionOf(*text, line, &name)) {
      if (inSection) break;  // only the first section of the name counts
      inSection = EqualsNoCase(name, section);
      lastFilled = line;
      continue;
    }
    if (!inSection || IsBlankLine(*text, line)) continue;
    lastFilled = line;
    size_t valueBegin = 0;
    const std::string found = KeyOf(*text, line, &valueBegin);
    if (!EqualsNoCase(found, key)) continue;
    if (valueBegin != std::string::npos && Trimmed(*text, valueBegin, line.contentEnd) == value) {
      return false;
    }
    text->replace(line.begin, line.end - line.begin, found + "=" + value + kLineEnd);
    return true;
  }
  if (inSection) {
    text->insert(AfterLine(text, lastFilled), keyLine);
    return true;
  }
  if (text->size() > start && text->back() != '\n') *text += kLineEnd;
  *text += "[" + section + "]" + kLineEnd + keyLine;
  return true;
}
