// The loader-line rewrite of registry files on arbitrary bytes, with one of a few
// loader folders (picked by the input's length). Properties:
//  - a file of unknown form is never rewritten; an unchanged file leaves the
//    output alone;
//  - a rewritten file keeps its form, its encoding and byte-order mark, an odd
//    last byte of a UTF-16 file, the number of its lines and every line end;
//  - a line either stays as it was or keeps the text from the loader's name on
//    (the old form: also the text up to its last "="), and in the quoted forms
//    stays a value whose quoted string is closed where it was closed, its text
//    beginning with the folder and a backslash;
//  - in the quoted forms a rewritten file needs no second rewrite.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "deploy/reg_file_rewrite.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char kLoader[] = "qeldownload.exe";

template <class Text>
Text Ascii(const std::string& text) {
  return Text(text.begin(), text.end());
}

template <class Text>
struct Line {
  Text text;
  Text end;
};

template <class Text>
std::vector<Line<Text>> Lines(const Text& file) {
  std::vector<Line<Text>> lines;
  size_t at = 0;
  while (at < file.size()) {
    size_t stop = at;
    while (stop < file.size() && file[stop] != '\r' && file[stop] != '\n') ++stop;
    size_t next = stop;
    if (next < file.size() && file[next] == '\r') ++next;
    if (next < file.size() && file[next] == '\n') ++next;
    lines.push_back({file.substr(at, stop - at), file.substr(stop, next - stop)});
    at = next;
  }
  return lines;
}

// A value line of the quoted forms (@="..." or "name"="..."): where its string
// starts (just past the opening quote) and ends (just past the closing quote),
// and the string's text with each backslash escape taken as the character after
// it; false for any other line.
template <class Text>
bool QuotedValue(const Text& line, size_t* start, size_t* past, Text* value) {
  size_t at = 0;
  auto blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  auto quoted = [&](Text* out) {
    for (++at; at < line.size(); ++at) {
      if (line[at] == '"') return ++at, true;
      if (line[at] == '\\' && ++at >= line.size()) return false;
      if (out != nullptr) out->push_back(line[at]);
    }
    return false;
  };
  blanks();
  if (at >= line.size()) return false;
  if (line[at] == '@') {
    ++at;
  } else if (line[at] != '"' || !quoted(nullptr)) {
    return false;
  }
  blanks();
  if (at >= line.size() || line[at] != '=') return false;
  ++at;
  blanks();
  if (at >= line.size() || line[at] != '"') return false;
  *start = at + 1;
  value->clear();
  if (!quoted(value)) return false;
  *past = at;
  return true;
}

template <class Text>
bool StartsWith(const Text& text, const Text& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

template <class Text>
void CheckLines(const Text& before, const Text& after, bool oldForm, const Text& folder) {
  const std::vector<Line<Text>> in = Lines(before);
  const std::vector<Line<Text>> out = Lines(after);
  FUZZ_CHECK(in.size() == out.size());
  const Text loader = Ascii<Text>(kLoader);
  bool changed = false;
  for (size_t i = 0; i < in.size(); ++i) {
    FUZZ_CHECK(in[i].end == out[i].end);
    const Text& a = in[i].text;
    const Text& b = out[i].text;
    if (a == b) continue;
    changed = true;
    if (oldForm) {
      const size_t equals = a.rfind('=');
      const size_t name = a.find(loader);
      FUZZ_CHECK(equals != Text::npos && name != Text::npos);
      FUZZ_CHECK(b.compare(0, equals + 1, a, 0, equals + 1) == 0);
      FUZZ_CHECK(b.size() >= a.size() - name &&
                 b.compare(b.size() - (a.size() - name), Text::npos, a, name) == 0);
      continue;
    }
    size_t startA = 0, pastA = 0, startB = 0, pastB = 0;
    Text valueA, valueB;
    FUZZ_CHECK(QuotedValue(a, &startA, &pastA, &valueA));
    FUZZ_CHECK(QuotedValue(b, &startB, &pastB, &valueB));
    // The name and "=" as they were; the string closed where it was, what follows
    // as it was; the string's text from the loader's name on as it was.
    FUZZ_CHECK(startA == startB && a.compare(0, startA, b, 0, startB) == 0);
    FUZZ_CHECK(a.size() - pastA == b.size() - pastB);
    FUZZ_CHECK(a.compare(pastA, Text::npos, b, pastB) == 0);
    const size_t name = a.find(loader, startA);
    FUZZ_CHECK(name != Text::npos && name < pastA);
    FUZZ_CHECK(pastB - startB >= pastA - name &&
               b.compare(pastB - (pastA - name), pastA - name, a, name, pastA - name) == 0);
    // Before it: the folder and a backslash, maybe after a quote that was there.
    Text prefix = folder;
    prefix.push_back('\\');
    const bool quotedPath = !valueA.empty() && valueA[0] == '"' && !valueB.empty() &&
                            valueB[0] == '"' && StartsWith(valueB.substr(1), prefix);
    FUZZ_CHECK(quotedPath || StartsWith(valueB, prefix));
  }
  FUZZ_CHECK(changed);
}

std::u16string Utf16(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                         static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kFolders[] = {
      "C:\\PROGRA~1\\QEL\\bin", "C:\\Q\"E=L\\bin", "C:\\qeldownload.exe\\bin", "",
  };
  const std::string folderText = kFolders[size % 4];
  const LoaderFolder folder = {folderText, Ascii<std::u16string>(folderText)};
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  bool utf16 = false;
  const RegFileForm form = GetRegFileForm(bytes, &utf16);
  std::string rewritten = "untouched";
  RegFileForm told = RegFileForm::kUnknown;
  const bool changed = RewriteRegFileLoaderLines(bytes, folder, &rewritten, &told);
  FUZZ_CHECK(told == form);
  if (!changed) {
    FUZZ_CHECK(rewritten == "untouched");
    return 0;
  }
  FUZZ_CHECK(form != RegFileForm::kUnknown);
  bool utf16After = false;
  FUZZ_CHECK(GetRegFileForm(rewritten, &utf16After) == form && utf16After == utf16);
  const bool oldForm = form == RegFileForm::kRegedit;
  if (utf16) {
    FUZZ_CHECK(rewritten.compare(0, 2, "\xff\xfe") == 0);
    FUZZ_CHECK(rewritten.size() % 2 == size % 2);
    if (size % 2 != 0) FUZZ_CHECK(rewritten.back() == bytes.back());
    CheckLines(Utf16(bytes), Utf16(rewritten), oldForm, folder.utf16);
  } else {
    CheckLines(bytes, rewritten, oldForm, folder.ansi);
  }
  if (!oldForm && folderText.find(kLoader) == std::string::npos) {
    std::string again;
    FUZZ_CHECK(!RewriteRegFileLoaderLines(rewritten, folder, &again));
  }
  return 0;
}
