// Member-name safety; see zip_names.h.
#include "zip_names.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "zip_file.h"

namespace {

bool isSep(char c) { return c == '/' || c == '\\'; }

bool isReservedDeviceName(const std::string& component) {
  // The device is named by what stands before the first dot, blanks trimmed.
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::string up;
  for (char c : base) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL") return true;
  if (up.size() == 4 && (up.compare(0, 3, "COM") == 0 || up.compare(0, 3, "LPT") == 0) &&
      up[3] >= '1' && up[3] <= '9')
    return true;
  return false;
}

bool isAcceptableComponent(const std::string& c) {
  if (c.empty()) return false;
  for (unsigned char ch : c) {
    if (ch < 0x20 || std::strchr("<>:\"|?*", ch) != nullptr) return false;
  }
  if (c.back() == '.' || c.back() == ' ') return false;  // also "." and ".."
  return !isReservedDeviceName(c);
}

}  // namespace

bool zipNameToRelativePath(const std::string& name, std::string* relative, bool* isFolder) {
  if (name.empty() || isSep(name[0])) return false;  // absolute or UNC
  if (name.find('\0') != std::string::npos) return false;
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (isSep(c)) {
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
