#include "settings/scrambled_ini.h"

#include <algorithm>
#include <cstdio>

#include "framework/file_io.h"
#include "framework/file_replacement.h"
#include "framework/scoped_resource.h"

namespace {

// The five operations applied to every non-zero symbol byte, in order:
// 0 = integer division by the operand, 1 = add, 2 = subtract (modulo 256).
constexpr int kOperationCodes[5] = {1, 2, 0, 2, 1};
constexpr uint8_t kOperandsBefore[5] = {0x35, 0x12, 7, 1, 1};
constexpr uint8_t kOperandsFrom[5] = {0x5A, 0x07, 6, 3, 3};

// Runs the operations in table order. With the first set, byte 0xE4 (228) plus 0x35 wraps to 25,
// minus 0x12 is 7, divided by 7 is 1, and the last two steps cancel out, leaving 1.
uint8_t UnscrambleSymbol(uint8_t symbol, const uint8_t* operands) {
  // Zero skips the operations; through them it would come out as 5 with the first set (35 / 7) and
  // 13 with the second (83 / 6).
  if (symbol == 0) return 0;
  unsigned value = symbol;
  for (int i = 0; i < 5; ++i) {
    switch (kOperationCodes[i]) {
      case 0: value = value / operands[i]; break;
      case 1: value = (value + operands[i]) & 0xFF; break;
      default: value = (value - operands[i]) & 0xFF; break;
    }
  }
  return static_cast<uint8_t>(value);
}

// The smallest non-zero byte that unscrambles to `value` (0 stands for itself).
uint8_t ScrambleSymbol(uint8_t value, const uint8_t* operands) {
  if (value == 0) return 0;
  // Several bytes map to one value because the division drops the remainder. With the first set,
  // value 5 gives byte 1, since 1 + 0x35 - 0x12 is 36 and 36 / 7 is 5.
  for (unsigned b = 1; b < 256; ++b) {
    if (UnscrambleSymbol(static_cast<uint8_t>(b), operands) == value) return static_cast<uint8_t>(b);
  }
  return 0;  // not reached: every 5-bit value has a byte for both operand sets
}

// Packs c symbols (LSB first, 5 bits each) into the plain bytes of one block.
size_t PackBlock(const uint8_t* s, size_t c, uint8_t* out) {
  // Yields 5 * c / 8 bytes, rounded down: 7 symbols give 4 bytes and a lone symbol gives none.
  // Bits that do not fill a byte are dropped.
  size_t n = 0;
  if (c >= 2) out[n++] = static_cast<uint8_t>(s[0] | (s[1] << 5));
  if (c >= 4) out[n++] = static_cast<uint8_t>(((s[1] >> 3) & 3) | (s[2] << 2) | (s[3] << 7));
  if (c >= 5) out[n++] = static_cast<uint8_t>(((s[3] >> 1) & 15) | (s[4] << 4));
  if (c >= 7) out[n++] = static_cast<uint8_t>(((s[4] >> 4) & 1) | (s[5] << 1) | (s[6] << 6));
  if (c == 8) out[n++] = static_cast<uint8_t>(((s[6] >> 2) & 7) | (s[7] << 3));
  return n;
}

// N = 23 has 4 whole blocks, so the middle is 2 and blocks 0 and 1 use the first operand set.
// Below N = 10 the result is 0 and the second set applies from the start.
uint32_t MiddleBlock(const uint8_t* header) {
  uint32_t n = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) |
               (uint32_t(header[2]) << 8) | uint32_t(header[3]);
  return (n / 5) / 2;
}

std::string Trim(const std::string& text) {
  // The carriage return counts as a blank because FindIniValue splits at line feeds only, which
  // leaves it at the end of CRLF lines.
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool UnscrambleBytes(const std::vector<uint8_t>& scrambled, std::string& plain) {
  // Failing here leaves `plain` unchanged; an image of just the header succeeds with an empty
  // text.
  if (scrambled.size() < 4) return false;
  uint32_t middle = MiddleBlock(scrambled.data());
  plain.clear();
  const uint8_t* operands = kOperandsBefore;
  uint32_t block = 0;
  for (size_t pos = 4; pos < scrambled.size(); pos += 8, ++block) {
    uint8_t symbols[8] = {};
    size_t c = std::min<size_t>(8, scrambled.size() - pos);
    if (block == middle) operands = kOperandsFrom;
    for (size_t k = 0; k < c; ++k) symbols[k] = UnscrambleSymbol(scrambled[pos + k], operands);
    uint8_t out[5];
    size_t n = PackBlock(symbols, c, out);
    plain.append(reinterpret_cast<const char*>(out), n);
  }
  return true;
}

std::vector<uint8_t> ScrambleBytes(const std::string& plain) {
  uint32_t n = static_cast<uint32_t>(plain.size());
  std::vector<uint8_t> out = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  uint32_t middle = (n / 5) / 2;
  // Symbols needed for the plain bytes of a final, shorter block.
  static const size_t kSymbolsFor[5] = {0, 2, 4, 5, 7};
  uint32_t block = 0;
  for (size_t pos = 0; pos < plain.size(); pos += 5, ++block) {
    size_t bytes = std::min<size_t>(5, plain.size() - pos);
    uint64_t bits = 0;
    // The first byte takes the lowest bits, the order PackBlock rebuilds: "A" (0x41) becomes
    // symbols 1 and 2, and 1 | (2 << 5) is 0x41 again.
    for (size_t i = 0; i < bytes; ++i) bits |= uint64_t(uint8_t(plain[pos + i])) << (8 * i);
    size_t c = bytes == 5 ? 8 : kSymbolsFor[bytes];
    const uint8_t* operands = block >= middle ? kOperandsFrom : kOperandsBefore;
    for (size_t k = 0; k < c; ++k) {
      out.push_back(ScrambleSymbol(static_cast<uint8_t>((bits >> (5 * k)) & 31), operands));
    }
  }
  return out;
}

bool UnscrambleIniFile(const std::string& path, const std::string& plainPath) {
  ScopedFile in(fopen(path.c_str(), "rb"));
  if (!in) return false;
  uint8_t header[4];
  if (fread(header, 1, 4, in.get()) < 4) return false;
  ScopedFile out(fopen(plainPath.c_str(), "wb"));
  if (!out) return false;
  // From here on every way out removes the plain text unless it replaced `path`.
  auto fail = [&out, &plainPath]() {
    out.reset();
    remove(plainPath.c_str());
    return false;
  };
  uint32_t middle = MiddleBlock(header);
  const uint8_t* operands = kOperandsBefore;
  for (uint32_t block = 0;; ++block) {
    uint8_t symbols[8] = {};
    size_t c = fread(symbols, 1, 8, in.get());
    if (c == 0) break;
    if (block == middle) operands = kOperandsFrom;
    for (size_t k = 0; k < c; ++k) symbols[k] = UnscrambleSymbol(symbols[k], operands);
    uint8_t plain[5];
    size_t n = PackBlock(symbols, c, plain);
    if (fwrite(plain, 1, n, out.get()) < n) return fail();
  }
  bool readError = ferror(in.get()) != 0;
  in.reset();
  if (readError || !CloseFile(out)) return fail();
  if (!MoveFileReplacing(plainPath, path)) return fail();
  return true;
}

bool WriteScrambledFile(const std::string& path, const std::string& plain) {
  std::vector<uint8_t> image = ScrambleBytes(plain);
  ScopedFile out(fopen(path.c_str(), "wb"));
  if (!out) return false;
  bool written = fwrite(image.data(), 1, image.size(), out.get()) == image.size();
  return CloseFile(out) && written;
}

bool ReadScrambledFile(const std::string& path, std::string& plain) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  return UnscrambleBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), plain);
}

bool FindIniValue(const std::string& text, const std::string& section, const std::string& key,
                  std::string& value) {
  bool inSection = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    std::string line = Trim(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    pos = end == std::string::npos ? text.size() + 1 : end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header without "]" ends the current section; text after the "]" is ignored.
      inSection = close != std::string::npos && SameNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    // Splitting at the first "=" keeps later ones in the value: "a=b=c" gives "b=c". The first
    // matching key wins, and `value` is untouched when none matches.
    size_t eq = line.find('=');
    if (inSection && eq != std::string::npos && SameNoCase(Trim(line.substr(0, eq)), key)) {
      value = Trim(line.substr(eq + 1));
      return true;
    }
  }
  return false;
}
