// The member-name check on arbitrary names. Properties of an accepted name:
// its relative path stays below the destination (no empty, "." or ".." part, no
// leading separator, no drive or stream colon), holds no character Windows
// refuses and no reserved device name, and tells a folder by the name's last
// character. Both separators count alike: swapping '/' and '\' changes nothing.
// Output parameters are left alone when a name is refused.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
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

bool IsDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL"}) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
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
  }
  return 0;
}
