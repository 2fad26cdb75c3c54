// Small text helpers shared by every module: printf-style formatting into a
// std::string, ASCII case folding, case-insensitive comparison, beginnings and
// ends of texts, and the joining of registry key paths (file paths: paths.h).
// Portable: the package builder's native build uses them too.
#pragma once

#include <initializer_list>
#include <string>

// printf-style formatting; the result has no length limit.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Upper-cases the ASCII letters a-z; every other byte is kept.
std::string ToUpperAscii(std::string text);

// Multibyte case-insensitive equality in the ANSI code page (file names); in a
// build for another system, equality with ASCII letters folded.
bool EqualsNoCase(const std::string& a, const std::string& b);

// The order that goes with EqualsNoCase: true when `a` sorts before `b`, case
// ignored; for maps and sets of file names.
bool LessNoCase(const std::string& a, const std::string& b);
struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return LessNoCase(a, b); }
};

// Whether `text` begins or ends with `part`, byte for byte.
bool StartsWith(const std::string& text, const std::string& part);
bool EndsWith(const std::string& text, const std::string& part);

// The same with case ignored as EqualsNoCase ignores it.
bool StartsWithNoCase(const std::string& text, const std::string& part);
bool EndsWithNoCase(const std::string& text, const std::string& part);

// Joins registry key names into one key path with a backslash between each two,
// every part as it is: a key path is no file path, and an empty part stays an
// empty level ({"Software", "Maker"} gives "Software\Maker").
std::string JoinKeyPath(std::initializer_list<std::string> parts);
