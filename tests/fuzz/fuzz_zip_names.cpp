// The member-name check on arbitrary names. Properties of an accepted name:
// its relative path stays below the destination (no empty, "." or ".." part, no
// leading separator, no drive or stream colon), holds no character Windows
// refuses, no device name and no name of the extraction's temporary files, and
// tells a folder by the name's last character. Both separators count alike: swapping '/' and '\' changes nothing.
// Output parameters are left alone when a name is refused. In every ANSI code
// page a package can be made for, a name read in it is written back to the same
// bytes, and the package's name rule takes no name the check refuses.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "ziplib/zip_code_pages.h"
#include "ziplib/zip_file.h"
#include "ziplib/zip_names.h"

namespace {

std::vector<std::string> Split(const std::string& path, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t stop = path.find(separator, start);
    parts.push_back(path.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
    if (stop == std::string::npos) return parts;
    start = stop + 1;
  }
}

// Names Windows takes for a device whatever follows the first dot: CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM and LPT with a digit 1-9 or a superscript 1, 2 or 3
// (one byte in code page 1252, two in UTF-8).
bool IsDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (base == device) return true;
  }
  if (base.size() < 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  const std::string number = base.substr(3);
  if (number.size() == 1 && number[0] >= '1' && number[0] <= '9') return true;
  for (const char* superscript : {"\xB9", "\xB2", "\xB3", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) {
    if (number == superscript) return true;
  }
  return false;
}

// The extraction's own temporary files: "~dz", 16 hexadecimal digits, ".tmp".
bool IsTemporaryName(const std::string& part) {
  if (part.size() != 23) return false;
  std::string low = part;
  for (char& c : low) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (low.compare(0, 3, "~dz") != 0 || low.compare(19, 4, ".tmp") != 0) return false;
  for (size_t i = 3; i < 19; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(low[i]))) return false;
  }
  return true;
}

std::string SwapSeparators(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '\\';
    else if (c == '\\') c = '/';
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  std::string relative = "untouched";
  bool isFolder = true;
  const bool accepted = zipNameToRelativePath(name, &relative, &isFolder);

  // The code pages: a name one reads, the other gives back byte for byte; the
  // name rule takes no name that zipNameToRelativePath refuses.
  for (unsigned codePage : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
    std::string read;
    std::string back;
    if (zipFromCodePage(name, codePage, &read)) {
      FUZZ_CHECK(zipToCodePage(read, codePage, &back) && back == name);
    }
    FUZZ_CHECK(zipNameUse(name, size % 2 == 1, codePage) != ZipNameUse::kTaken || accepted);
  }

  std::string swappedRelative = "untouched";
  bool swappedFolder = true;
  FUZZ_CHECK(zipNameToRelativePath(SwapSeparators(name), &swappedRelative, &swappedFolder) ==
             accepted);
  if (!accepted) {
    FUZZ_CHECK(relative == "untouched" && isFolder);
    FUZZ_CHECK(swappedRelative == "untouched" && swappedFolder);
    return 0;
  }
  FUZZ_CHECK(relative == swappedRelative && isFolder == swappedFolder);
  FUZZ_CHECK(isFolder == (name.back() == '/' || name.back() == '\\'));
  FUZZ_CHECK(name[0] != '/' && name[0] != '\\');

  FUZZ_CHECK(!relative.empty());
  for (const std::string& part : Split(relative, zipfs::kSep)) {
    FUZZ_CHECK(!part.empty() && part != "." && part != "..");
    for (unsigned char c : part) {
      FUZZ_CHECK(c >= 0x20 && std::strchr("<>:\"|?*/\\", c) == nullptr);
    }
    FUZZ_CHECK(part.back() != '.' && part.back() != ' ');
    if (IsDeviceName(part)) std::fprintf(stderr, "device name accepted: %s\n", part.c_str());
    FUZZ_CHECK(!IsDeviceName(part));
    FUZZ_CHECK(!IsTemporaryName(part));
  }
  return 0;
}
