#include "tools/pkgbuild/pack_manifest.h"

#include <map>

#include "framework/strings.h"
#include "tools/pkgbuild/package_layout.h"

namespace {

const char kManifest[] = "manifest.ini";
// The section of the package's own name and version, not an archive's.
const char kPackageSection[] = "package";

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The line without a comment: from a ; or # at its start or after a blank.
std::string WithoutComment(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if ((line[i] == ';' || line[i] == '#') && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

std::string At(int lineNumber) {
  return std::string(kManifest) + " line " + std::to_string(lineNumber) + ": ";
}

bool HasControl(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// An item answers to both of its names, so cfgapp and cfgapp.zip reach the same item, and a
// manifest giving both is refused as a repeated line. The empty test keeps an item without a
// separate staging name from matching an empty name.
bool Named(const PackageItem& item, const std::string& name) {
  return EqualsNoCase(item.name, name) ||
         (!item.stagingName.empty() && EqualsNoCase(item.stagingName, name));
}

}  // namespace

bool ParseManifest(const std::string& text, std::vector<ManifestLine>* lines,
                   std::vector<std::string>* errors, PackageIdentity* identity) {
  const size_t errorsBefore = errors->size();
  PackageIdentity found;
  int nameLine = 0, versionLine = 0;
  std::string section;
  int number = 0;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(WithoutComment(text.substr(from, end - from)));
    from = end + 1;
    ++number;
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        errors->push_back(At(number) + "a section line must end with ]");
        section = "?";
        continue;
      }
      section = Trim(line.substr(1, line.size() - 2));
      if (EqualsNoCase(section, kPackageSection)) {
        section = kPackageSection;
        continue;
      }
      const PackageArchive* archive = FindArchiveByStagingName(section);
      if (!archive || !EqualsNoCase(section, archive->stagingName)) {
        errors->push_back(At(number) + "[" + section + "] is not a package archive's folder");
        section = "?";
      } else if (archive->role == ArchiveRole::kPriceList) {
        errors->push_back(At(number) + "[" + section +
                          "]: the installer keeps no record of the price lists");
        section = "?";
      }
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      errors->push_back(At(number) + "expected name = value");
      continue;
    }
    ManifestLine entry;
    entry.lineNumber = number;
    entry.section = section;
    entry.name = Trim(line.substr(0, equals));
    entry.value = Trim(line.substr(equals + 1));
    if (section == kPackageSection) {
      const bool isName = EqualsNoCase(entry.name, "name");
      if (!isName && !EqualsNoCase(entry.name, "version")) {
        errors->push_back(At(number) + "[package] takes name and version, not " + entry.name);
        continue;
      }
      int& seen = isName ? nameLine : versionLine;
      const std::string problem = PackageIdentityValueProblem(entry.value);
      if (seen != 0) {
        errors->push_back(At(number) + "[package] has a " + (isName ? "name" : "version") +
                          " already (line " + std::to_string(seen) + ")");
      } else if (!problem.empty()) {
        errors->push_back(At(number) + "the package's " + (isName ? "name" : "version") +
                          " cannot be used: " + problem);
      } else {
        seen = number;
        (isName ? found.name : found.version) = entry.value;
      }
    } else if (section.empty()) {
      errors->push_back(At(number) + entry.name + " stands before the first [section]");
    } else if (section == "?") {
      continue;  // reported with its section
    } else if (entry.name.empty()) {
      errors->push_back(At(number) + "no name before =");
    } else if (entry.value.empty()) {
      errors->push_back(At(number) + entry.name + " has no value");
    } else if (entry.value.find('=') != std::string::npos || HasControl(entry.value)) {
      errors->push_back(At(number) + "the value of " + entry.name +
                        " holds = or a control character, which package.tag cannot carry");
    } else if (entry.name.find('|') != std::string::npos || HasControl(entry.name)) {
      errors->push_back(At(number) + entry.name + " is not an item name");
    } else {
      lines->push_back(entry);
    }
  }
  if (identity) *identity = found;
  return errors->size() == errorsBefore;
}

std::vector<std::string> PlanTagLines(const std::vector<ManifestLine>& lines,
                                      const std::vector<PackageItem>& items,
                                      std::vector<std::string>* errors) {
  // The value of each item and the default of each section, from the manifest.
  std::map<const PackageItem*, const ManifestLine*> given;
  // Sections are kept as written, so [install] and [Install] may both occur; the upper-cased key
  // makes them share one default.
  std::map<std::string, const ManifestLine*> defaults;  // by upper-cased section
  for (const ManifestLine& line : lines) {
    const std::string section = ToUpperAscii(line.section);
    if (line.name == "*") {
      auto known = defaults.find(section);
      if (known != defaults.end()) {
        errors->push_back(At(line.lineNumber) + "[" + line.section + "] has a * line already (line " +
                          std::to_string(known->second->lineNumber) + ")");
      } else {
        defaults[section] = &line;
      }
      continue;
    }
    const PackageItem* match = nullptr;
    for (const PackageItem& item : items) {
      if (EqualsNoCase(item.section, line.section) && Named(item, line.name)) {
        match = &item;
        break;
      }
    }
    if (!match) {
      errors->push_back(At(line.lineNumber) + line.name + " names nothing in STAGING/" +
                        line.section);
    } else if (match->category == 0) {
      errors->push_back(At(line.lineNumber) + line.name + " is in STAGING/" + line.section +
                        ", but the installer keeps no record of it");
    } else if (given.count(match)) {
      errors->push_back(At(line.lineNumber) + line.name + " has a line already (line " +
                        std::to_string(given[match]->lineNumber) + ")");
    } else {
      given[match] = &line;
    }
  }

  std::vector<std::string> tagLines;
  std::map<std::string, std::pair<std::string, const PackageItem*>> written;  // key -> value, item
  // The outer loop puts the lines in the order of kPackageArchives, whatever the order of sections
  // in the manifest.
  for (const PackageArchive& archive : kPackageArchives) {
    for (const PackageItem& item : items) {
      if (item.category == 0 || !EqualsNoCase(item.section, archive.stagingName)) continue;
      const ManifestLine* line = nullptr;
      auto own = given.find(&item);
      if (own != given.end()) {
        line = own->second;
      } else {
        auto fallback = defaults.find(ToUpperAscii(item.section));
        if (fallback != defaults.end()) line = fallback->second;
      }
      // An item with neither its own line nor a section default gets no tag line, and that is no
      // error here.
      if (!line) continue;
      const std::string key = TagKey(item.category, item.name);
      auto seen = written.find(key);
      if (seen != written.end()) {
        // Items sharing a key also share one line, that of the first item. Values differing only
        // in case count as equal, so 5.2.0a followed by 5.2.0A writes 5.2.0a once.
        if (ToUpperAscii(seen->second.first) != ToUpperAscii(line->value)) {
          errors->push_back(std::string(kManifest) + ": " + key + " would get two values, " +
                            seen->second.first + " from [" + seen->second.second->section +
                            "] and " + line->value + " from [" + item.section +
                            "]; the installer looks both up under one line");
        }
        continue;
      }
      written[key] = {line->value, &item};
      tagLines.push_back(TagLineFor(item.category, item.name, line->value));
    }
  }
  return tagLines;
}
