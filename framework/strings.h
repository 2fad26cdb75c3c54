// Small text helpers shared by every module: printf-style formatting into a
// std::string, ASCII case folding, case-insensitive comparison, and the joining
// of file paths and of registry key paths.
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

// Joins a folder and a name with exactly one backslash between them. An empty
// folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);

// Joins registry key names into one key path with a backslash between each two,
// every part as it is: a key path is no file path, and an empty part stays an
// empty level ({"Software", "Maker"} gives "Software\Maker").
std::string JoinKeyPath(std::initializer_list<std::string> parts);
