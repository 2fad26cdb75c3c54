// The application's scrambled INI format: a 4-byte big-endian length N, then
// blocks of 8 symbol bytes, each standing for a 5-bit value; every block packs
// into 5 bytes of plain text. Symbols pass through five fixed operations, with
// one operand set before the middle block (N / 5 / 2) and another from it on.
// Portable (no Windows headers): the scrambler tool and native tests use it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Plain text of a scrambled image; false when the image is shorter than its header.
bool UnscrambleBytes(const std::vector<uint8_t>& scrambled, std::string& plain);

// The scrambled image of a plain text; UnscrambleBytes gives the text back.
std::vector<uint8_t> ScrambleBytes(const std::string& plain);

// Replaces the scrambled file at `path` with its plain text, produced at
// `plainPath` (a fresh name in a private folder on the same volume) and then
// moved over `path` in one step, a read-only `path` included. True on success;
// on failure `path` is as it was and nothing is left at `plainPath`.
bool UnscrambleIniFile(const std::string& path, const std::string& plainPath);

// Writes the scrambled image of `plain` to `path`. True on success.
bool WriteScrambledFile(const std::string& path, const std::string& plain);

// Reads the scrambled file at `path` into memory and gives its plain text.
bool ReadScrambledFile(const std::string& path, std::string& plain);

// INI lookup in a plain text: the value of `key` in `section` (names compared
// ignoring ASCII case, blanks around names and values dropped, as the system's
// profile reader does). False when the key is absent.
bool FindIniValue(const std::string& text, const std::string& section, const std::string& key,
                  std::string& value);
