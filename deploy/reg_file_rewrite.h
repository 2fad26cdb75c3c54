// The loader-line rewrite of registry files: tells the form of a registry file
// (the old REGEDIT form, REGEDIT4 or "Windows Registry Editor Version 5.00", as
// 8-bit text or in UTF-16LE with its byte-order mark) and points the price-list
// loader's command lines at a folder. The file's encoding, byte-order mark and
// every line end stay as they are; bytes are never cut (NULs included). Its
// reader of lines and quoted strings serves the registry listing as well.
// Portable (no Windows headers), so the native build fuzzes it.
#pragma once

#include <string>
#include <vector>

enum class RegFileForm {
  kUnknown,   // no header we know: the file is never rewritten
  kRegedit,   // "REGEDIT": lines "key = value", rewritten by RewriteLoaderLine
  kRegedit4,  // "REGEDIT4": named values with quoted, escaped strings
  kVersion5,  // "Windows Registry Editor Version 5.00": the syntax of REGEDIT4
};

// The form of a registry file from its bytes: its first line names it, with
// blanks and tabs before the header allowed and nothing after it, as regedit
// reads it. A file that starts with the UTF-16LE byte-order mark FF FE is UTF-16
// (*utf16, when given, tells); any other file is 8-bit text.
RegFileForm GetRegFileForm(const std::string& bytes, bool* utf16 = nullptr);

// The folder put before the loader's name, in both encodings a file can have.
struct LoaderFolder {
  std::string ansi;      // for 8-bit files, in the ANSI code page
  std::u16string utf16;  // for UTF-16 files
};

// Rewrites the loader lines of the file image `bytes`. True when a line changed:
// *rewritten then holds the new image and the file is to be replaced. False, and
// *rewritten untouched, when no line changed or the form is unknown. *form (when
// given) receives the form.
//  - kRegedit: every line by RewriteLoaderLine.
//  - the quoted forms: a value line (@= or "name"=) whose quoted string holds the
//    loader's name gets the folder, escaped, followed by an escaped backslash in
//    place of the string's text before the loader's name; a leading escaped quote
//    (the loader's path quoted inside the value) stays. The string stays a valid
//    quoted string; names, keys, comments and other value types stay as they are.
bool RewriteRegFileLoaderLines(const std::string& bytes, const LoaderFolder& folder,
                               std::string* rewritten, RegFileForm* form = nullptr);

// One line of the old form: when the line holds the loader's name and an "=",
// the text up to the last "=", a blank, binDir, "\" and the line from the
// loader's name on; otherwise the line unchanged. The search for the loader's
// name is case-sensitive.
std::string RewriteLoaderLine(const std::string& line, const std::string& binDir);

// What "\0" in a quoted string is to the scan below.
enum class RegNulEscape {
  kLikeAnyOther,  // a backslash and the character after it (the loader-line rewrite)
  kNoString,      // no string at all, as regedit reads it (the registry listing)
};

// `at` is the opening quote of a quoted string of the quoted forms (a value's
// name or its data): the place just past the closing quote, a backslash taking
// the character after it; npos when the string does not close, a backslash at
// the end included, and with kNoString also when it holds "\0". One scan for
// the rewrite and the registry listing, for 8-bit and UTF-16 lines.
size_t PastQuotedString(const std::string& line, size_t at, RegNulEscape nul);
size_t PastQuotedString(const std::u16string& line, size_t at, RegNulEscape nul);

// The lines of a registry file image, as the rewrite splits them, without their
// line ends: 8-bit files byte for byte, UTF-16 files (after the byte-order mark)
// in UTF-8, so that a reader of the file's keys and values sees what regedit
// will. The header line is the first line.
std::vector<std::string> GetRegFileLines(const std::string& bytes);
