#include "deploy/reg_file_rewrite.h"

#include <vector>

namespace {

const char kLoaderName[] = "qeldownload.exe";
const char kHeaderRegedit[] = "REGEDIT";
const char kHeaderRegedit4[] = "REGEDIT4";
const char kHeaderVersion5[] = "Windows Registry Editor Version 5.00";

// An ASCII text in the code units of Text (char or char16_t).
template <class Text>
Text Ascii(const char* text) {
  Text out;
  for (; *text != '\0'; ++text) out.push_back(static_cast<typename Text::value_type>(*text));
  return out;
}

bool IsBlank(char32_t c) { return c == ' ' || c == '\t'; }

// One line of a file: its text and its end ("\r\n", "\n", "\r" or none at the
// end of the file), so that the file can be put together again byte for byte.
template <class Text>
struct Line {
  Text text;
  Text end;
};

template <class Text>
std::vector<Line<Text>> SplitLines(const Text& file) {
  std::vector<Line<Text>> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t stop = start;
    while (stop < file.size() && file[stop] != '\r' && file[stop] != '\n') ++stop;
    size_t next = stop;
    if (next < file.size() && file[next] == '\r') ++next;
    if (next < file.size() && file[next] == '\n') ++next;
    lines.push_back({file.substr(start, stop - start), file.substr(stop, next - stop)});
    start = next;
  }
  return lines;
}

// The text of the first line, blanks and tabs before it skipped.
template <class Text>
Text FirstLine(const Text& file) {
  size_t start = 0;
  while (start < file.size() && IsBlank(file[start])) ++start;
  size_t stop = start;
  while (stop < file.size() && file[stop] != '\r' && file[stop] != '\n') ++stop;
  return file.substr(start, stop - start);
}

template <class Text>
size_t SkipBlanks(const Text& line, size_t at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at;
}

// PastQuotedString in either code unit.
template <class Text>
size_t PastQuoted(const Text& line, size_t at, RegNulEscape nul) {
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      if (nul == RegNulEscape::kNoString && i + 1 < line.size() && line[i + 1] == '0') {
        return Text::npos;
      }
      ++i;
    } else if (line[i] == '"') {
      return i + 1;
    }
  }
  return Text::npos;
}

// The old form's rule: see RewriteLoaderLine.
template <class Text>
Text RewriteOldFormLine(const Text& line, const Text& binDir) {
  const size_t loader = line.find(Ascii<Text>(kLoaderName));
  const size_t equals = line.rfind('=');
  if (loader == Text::npos || equals == Text::npos) return line;
  Text out = line.substr(0, equals + 1);
  out.push_back(' ');
  out += binDir;
  out.push_back('\\');
  out += line.substr(loader);
  return out;
}

// A value line of the quoted forms: @="..." or "name"="...", blanks allowed
// around the "=". `escapedDir` is the folder with its backslashes and quotes
// escaped.
template <class Text>
Text RewriteQuotedFormLine(const Text& line, const Text& escapedDir) {
  size_t at = SkipBlanks(line, 0);
  if (at >= line.size()) return line;
  if (line[at] == '@') {
    ++at;
  } else if (line[at] == '"') {
    at = PastQuotedString(line, at, RegNulEscape::kLikeAnyOther);
    if (at == Text::npos) return line;
  } else {
    return line;  // a key, a comment, a continued hex value
  }
  at = SkipBlanks(line, at);
  if (at >= line.size() || line[at] != '=') return line;
  at = SkipBlanks(line, at + 1);
  if (at >= line.size() || line[at] != '"') return line;
  const size_t valueStart = at + 1;
  const size_t past = PastQuotedString(line, at, RegNulEscape::kLikeAnyOther);
  if (past == Text::npos) return line;
  const size_t loader = line.find(Ascii<Text>(kLoaderName), valueStart);
  if (loader == Text::npos || loader >= past) return line;
  // "\"C:\\Old\\qeldownload.exe\" ...": the loader's path is quoted in the value.
  size_t keep = valueStart;
  if (loader >= valueStart + 2 && line[valueStart] == '\\' && line[valueStart + 1] == '"') {
    keep = valueStart + 2;
  }
  Text out = line.substr(0, keep);
  out += escapedDir;
  out += Ascii<Text>("\\\\");
  out += line.substr(loader);
  return out;
}

template <class Text>
Text EscapeQuoted(const Text& text) {
  Text out;
  for (auto c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Rewrites the lines of `file` in place; true when a line changed.
template <class Text>
bool RewriteLines(Text& file, bool oldForm, const Text& dir) {
  std::vector<Line<Text>> lines = SplitLines(file);
  const Text escapedDir = EscapeQuoted(dir);
  bool changed = false;
  for (Line<Text>& line : lines) {
    Text text = oldForm ? RewriteOldFormLine(line.text, dir)
                        : RewriteQuotedFormLine(line.text, escapedDir);
    if (text != line.text) {
      line.text = std::move(text);
      changed = true;
    }
  }
  if (!changed) return false;
  file.clear();
  for (const Line<Text>& line : lines) {
    file += line.text;
    file += line.end;
  }
  return true;
}

bool HasUtf16Bom(const std::string& bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         static_cast<unsigned char>(bytes[1]) == 0xFE;
}

// The UTF-16LE code units after the byte-order mark; an odd last byte is left
// for the caller to keep.
std::u16string DecodeUtf16(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

std::string EncodeUtf16(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The header compared as 8-bit text: a code unit beyond ASCII can match nothing.
std::string NarrowAscii(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
  return out;
}

// UTF-16 code units in UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

RegFileForm GetRegFileForm(const std::string& bytes, bool* utf16) {
  const bool wide = HasUtf16Bom(bytes);
  if (utf16 != nullptr) *utf16 = wide;
  const std::string header = wide ? NarrowAscii(FirstLine(DecodeUtf16(bytes))) : FirstLine(bytes);
  if (header == kHeaderRegedit) return RegFileForm::kRegedit;
  if (header == kHeaderRegedit4) return RegFileForm::kRegedit4;
  if (header == kHeaderVersion5) return RegFileForm::kVersion5;
  return RegFileForm::kUnknown;
}

bool RewriteRegFileLoaderLines(const std::string& bytes, const LoaderFolder& folder,
                               std::string* rewritten, RegFileForm* form) {
  bool utf16 = false;
  const RegFileForm found = GetRegFileForm(bytes, &utf16);
  if (form != nullptr) *form = found;
  if (found == RegFileForm::kUnknown) return false;
  const bool oldForm = found == RegFileForm::kRegedit;
  if (!utf16) {
    std::string text = bytes;
    if (!RewriteLines(text, oldForm, folder.ansi)) return false;
    *rewritten = std::move(text);
    return true;
  }
  std::u16string text = DecodeUtf16(bytes);
  if (!RewriteLines(text, oldForm, folder.utf16)) return false;
  std::string image = bytes.substr(0, 2) + EncodeUtf16(text);
  if (bytes.size() % 2 != 0) image.push_back(bytes.back());  // an odd last byte stays
  *rewritten = std::move(image);
  return true;
}

std::string RewriteLoaderLine(const std::string& line, const std::string& binDir) {
  return RewriteOldFormLine(line, binDir);
}

size_t PastQuotedString(const std::string& line, size_t at, RegNulEscape nul) {
  return PastQuoted(line, at, nul);
}

size_t PastQuotedString(const std::u16string& line, size_t at, RegNulEscape nul) {
  return PastQuoted(line, at, nul);
}

std::vector<std::string> GetRegFileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  if (HasUtf16Bom(bytes)) {
    for (const Line<std::u16string>& line : SplitLines(DecodeUtf16(bytes))) {
      lines.push_back(Utf8FromUtf16(line.text));
    }
  } else {
    for (const Line<std::string>& line : SplitLines(bytes)) lines.push_back(line.text);
  }
  return lines;
}
