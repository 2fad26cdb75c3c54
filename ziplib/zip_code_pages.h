// The ANSI code pages a package's member names can be made for: the
// single-byte code pages of Windows (874 Thai, 1250 to 1258), in which the
// unzip library's names reach the file system, and the conversion of names
// between them and UTF-8. Portable (no windows.h), so that the package builder
// reads names as the installer's machine will.
#pragma once

#include <string>

// The Western code page, the package builder's default.
constexpr unsigned kZipDefaultCodePage = 1252;

// True for 874 and 1250 to 1258.
bool zipIsKnownCodePage(unsigned codePage);

// "874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257 and 1258", for messages.
std::string zipKnownCodePages();

// The bytes as Windows with that ANSI code page reads them, in UTF-8. False,
// and *utf8 untouched, at the first byte the code page defines no character for
// (also for a code page not known); *badByte (when given) then holds it.
bool zipFromCodePage(const std::string& bytes, unsigned codePage, std::string* utf8,
                     unsigned char* badByte = nullptr);

// UTF-8 text in the code page. False, and *bytes untouched, at the first
// character the code page cannot hold or at bytes that are not UTF-8; *bad
// (when given) then holds that character's UTF-8 (or the stray byte).
bool zipToCodePage(const std::string& utf8, unsigned codePage, std::string* bytes,
                   std::string* bad = nullptr);

// True when the bytes are well-formed UTF-8 holding at least one character
// beyond ASCII (what zip tools of Linux and macOS store as names).
bool zipIsUtf8BeyondAscii(const std::string& bytes);
