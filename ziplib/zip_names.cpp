// Member-name safety; see zip_names.h.
#include "zip_names.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "zip_code_pages.h"
#include "zip_file.h"

namespace {

// Splits a stored member name at either slash, tests each component on its own and joins the
// accepted ones with the native separator. One bad component refuses the whole name and leaves the
// outputs untouched. zipNameUse runs this same test before it reads the bytes in a code page, so a
// name that fails both ways is reported as refused.
bool isSep(char c) { return c == '/' || c == '\\'; }

// The superscript digits one, two and three, which Windows takes as the device
// number of COM and LPT too: bytes 0xB9 0xB2 0xB3 in the ANSI code page 1252, and
// U+00B9 U+00B2 U+00B3 in UTF-8.
bool isSuperscriptDigit(const std::string& s) {
  if (s.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    return c == 0xB9 || c == 0xB2 || c == 0xB3;
  }
  return s == "\xC2\xB9" || s == "\xC2\xB2" || s == "\xC2\xB3";
}

// "com1 .txt" is cut to "com1 ", trimmed and upper-cased to COM1, so it is refused; COM10 leaves
// "10" as its number and passes.
bool isReservedDeviceName(const std::string& component) {
  // The device is named by what stands before the first dot, blanks trimmed.
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::string up;
  // The cast keeps bytes above 0x7F from reaching toupper as negative values, which is undefined.
  for (char c : base) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL" || up == "CONIN$" || up == "CONOUT$")
    return true;
  if (up.size() >= 4 && (up.compare(0, 3, "COM") == 0 || up.compare(0, 3, "LPT") == 0)) {
    const std::string number = up.substr(3);
    if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
    if (isSuperscriptDigit(number)) return true;
  }
  return false;
}

bool isAcceptableComponent(const std::string& c) {
  if (c.empty()) return false;
  for (unsigned char ch : c) {
    if (ch < 0x20 || std::strchr("<>:\"|?*", ch) != nullptr) return false;
  }
  // Windows drops trailing dots and blanks, so "a." would land on the file "a".
  if (c.back() == '.' || c.back() == ' ') return false;  // also "." and ".."
  return !isReservedDeviceName(c) && !zipIsTemporaryName(c);
}

}  // namespace

bool zipIsTemporaryName(const std::string& component) {
  // 3 + 16 + 4 characters; checking the length first keeps the fixed offsets below within the
  // string.
  if (component.size() != 23) return false;
  std::string low;
  for (char c : component) low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (low.compare(0, 3, "~dz") != 0 || low.compare(19, 4, ".tmp") != 0) return false;
  for (size_t i = 3; i < 19; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(low[i]))) return false;
  return true;
}

bool zipNameToRelativePath(const std::string& name, std::string* relative, bool* isFolder) {
  if (name.empty() || isSep(name[0])) return false;  // absolute or UNC
  if (name.find('\0') != std::string::npos) return false;
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (isSep(c)) {
      // Empty components are dropped: "a//b/" gives a and b, and its last slash still marks a
      // folder.
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  if (parts.empty()) return false;
  std::string out;
  for (const std::string& p : parts) {
    if (!isAcceptableComponent(p)) return false;  // ':' also refuses drive letters
    if (!out.empty()) out += zipfs::kSep;
    out += p;
  }
  *relative = out;
  *isFolder = isSep(name.back());
  return true;
}

ZipNameUse zipNameUse(const std::string& name, bool markedUtf8, unsigned codePage,
                      std::string* written, unsigned char* badByte) {
  std::string relative;
  bool folder = false;
  if (!zipNameToRelativePath(name, &relative, &folder)) return ZipNameUse::kRefused;
  std::string read;
  if (!zipFromCodePage(name, codePage, &read, badByte)) return ZipNameUse::kUndefinedByte;
  if (written) *written = read;
  if (read == name) return ZipNameUse::kTaken;  // ASCII
  if (markedUtf8) return ZipNameUse::kMarkedUtf8;
  // Under code page 1252 the unmarked bytes C3 A9 read as two characters and end here; a lone E9
  // is not UTF-8 and counts as taken.
  if (zipIsUtf8BeyondAscii(name)) return ZipNameUse::kReadsAsUtf8;
  return ZipNameUse::kTaken;
}
