#include "framework/strings.h"

#ifdef _WIN32
#include <mbstring.h>
#endif

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures. It uses up its argument list, so it works on a copy and leaves
  // args for the second pass. For "%d" with 42 it gives 2, and the buffer takes 3 with the
  // terminator. A formatting error gives an empty string.
  int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (needed > 0) {
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, args);
    out.assign(buffer.data(), static_cast<size_t>(needed));
  }
  va_end(args);
  return out;
}

std::string ToUpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
#ifdef _WIN32
  return _mbsicmp(reinterpret_cast<const unsigned char*>(a.c_str()),
                  reinterpret_cast<const unsigned char*>(b.c_str())) == 0;
#else
  // The package builder's own build: names are plain ASCII there.
  return a.size() == b.size() && ToUpperAscii(a) == ToUpperAscii(b);
#endif
}

bool LessNoCase(const std::string& a, const std::string& b) {
#ifdef _WIN32
  return _mbsicmp(reinterpret_cast<const unsigned char*>(a.c_str()),
                  reinterpret_cast<const unsigned char*>(b.c_str())) < 0;
#else
  return ToUpperAscii(a) < ToUpperAscii(b);
#endif
}

bool StartsWith(const std::string& text, const std::string& part) {
  return text.size() >= part.size() && text.compare(0, part.size(), part) == 0;
}

bool EndsWith(const std::string& text, const std::string& part) {
  return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

bool StartsWithNoCase(const std::string& text, const std::string& part) {
  return text.size() >= part.size() && EqualsNoCase(text.substr(0, part.size()), part);
}

bool EndsWithNoCase(const std::string& text, const std::string& part) {
  return text.size() >= part.size() && EqualsNoCase(text.substr(text.size() - part.size()), part);
}

std::string JoinKeyPath(std::initializer_list<std::string> parts) {
  std::string joined;
  bool first = true;
  for (const std::string& part : parts) {
    // A flag is used, not a test for empty text, so that an empty first part keeps its level: {"",
    // "A"} gives "\A".
    if (!first) joined += '\\';
    joined += part;
    first = false;
  }
  return joined;
}
