#include "deploy/reg_file_listing.h"

#include "framework/strings.h"

namespace {

const char kClassesRoot[] = "HKEY_CLASSES_ROOT";

std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  const size_t stop = text.find_last_not_of(" \t");
  return text.substr(start, stop - start + 1);
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// `at` is an opening quote: the place just past its closing quote, a backslash
// escaping the character after it; npos when the string is not closed.
size_t PastQuoted(const std::string& line, size_t at) {
  for (size_t i = at + 1; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      return i + 1;
    }
  }
  return std::string::npos;
}

// The text of a quoted string of the quoted forms, its escapes undone; a text
// that is not quoted stays as it is.
std::string Unquote(const std::string& data) {
  if (data.size() < 2 || data[0] != '"') return data;
  std::string out;
  for (size_t i = 1; i < data.size(); ++i) {
    if (data[i] == '\\' && i + 1 < data.size()) {
      out.push_back(data[++i]);
    } else if (data[i] == '"') {
      break;
    } else {
      out.push_back(data[i]);
    }
  }
  return out;
}

// A key as the registry knows it, for comparisons: upper-cased, the root's
// short name spelled out, the classes below HKLM and HKCU seen as
// HKEY_CLASSES_ROOT, no backslash at the end.
std::string NormalKey(const std::string& key) {
  std::string upper = ToUpperAscii(Trim(key));
  while (!upper.empty() && upper.back() == '\\') upper.pop_back();
  const std::pair<const char*, const char*> roots[] = {
      {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCU", "HKEY_CURRENT_USER"},
      {"HKCR", kClassesRoot},         {"HKU", "HKEY_USERS"},
      {"HKCC", "HKEY_CURRENT_CONFIG"},
  };
  for (const auto& [shortName, longName] : roots) {
    const std::string head = shortName;
    if (upper == head || StartsWith(upper, head + "\\")) {
      upper = longName + upper.substr(head.size());
      break;
    }
  }
  for (const char* classes : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\CLASSES",
                              "HKEY_CURRENT_USER\\SOFTWARE\\CLASSES"}) {
    const std::string head = classes;
    if (upper == head || StartsWith(upper, head + "\\")) {
      upper = kClassesRoot + upper.substr(head.size());
      break;
    }
  }
  return upper;
}

// True when `key` is `base` or below it (both normal).
bool Below(const std::string& key, const std::string& base) {
  return key == base || StartsWith(key, base + "\\");
}

std::vector<std::string> Components(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= key.size()) {
    const size_t stop = key.find('\\', start);
    parts.push_back(key.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
    if (stop == std::string::npos) break;
    start = stop + 1;
  }
  return parts;
}

void ListOldForm(const std::vector<std::string>& lines, RegFileListing* listing) {
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (!StartsWith(ToUpperAscii(line), "HKEY_")) continue;
    RegChange change;
    change.text = line;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      change.kind = RegChangeKind::kKey;
      change.key = line;
    } else {
      change.kind = RegChangeKind::kValue;
      change.key = Trim(line.substr(0, equals));
      change.data = Trim(line.substr(equals + 1));
    }
    listing->changes.push_back(change);
  }
}

void ListQuotedForm(const std::vector<std::string>& lines, RegFileListing* listing) {
  std::string key;  // the current key; empty before the first and below a deleted one
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.rfind(']');
      if (close == std::string::npos) continue;
      RegChange change;
      const bool deletes = line.size() > 1 && line[1] == '-';
      change.kind = deletes ? RegChangeKind::kDeleteKey : RegChangeKind::kKey;
      change.key = line.substr(deletes ? 2 : 1, close - (deletes ? 2 : 1));
      change.text = line.substr(0, close + 1);
      key = deletes ? std::string() : change.key;
      listing->changes.push_back(change);
      continue;
    }
    size_t at = 0;
    std::string name;
    if (line[0] == '@') {
      at = 1;
    } else if (line[0] == '"') {
      at = PastQuoted(line, 0);
      if (at == std::string::npos) continue;
      name = Unquote(line.substr(0, at));
    } else {
      continue;
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size() || line[at] != '=') continue;
    std::string data = Trim(line.substr(at + 1));
    // A hex value goes on over the lines that end in a backslash.
    if (StartsWith(ToUpperAscii(data), "HEX")) {
      while (!data.empty() && data.back() == '\\' && i + 1 < lines.size()) {
        data.pop_back();
        line.pop_back();
        const std::string next = Trim(lines[++i]);
        data += next;
        line += next;
      }
    }
    if (key.empty()) continue;  // regedit writes no value outside a key
    RegChange change;
    change.kind = data == "-" ? RegChangeKind::kDeleteValue : RegChangeKind::kValue;
    change.key = key;
    change.name = name;
    change.data = data;
    change.text = "[" + key + "] " + line;
    listing->changes.push_back(change);
  }
}

// The file name that a server value names: a path, maybe quoted, maybe with
// arguments after it.
std::string ServerFileName(const std::string& data) {
  std::string path = Trim(Unquote(data));
  if (!path.empty() && path[0] == '"') {
    const size_t close = path.find('"', 1);
    path = path.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t blank = name.find(' ');
  if (blank != std::string::npos) name = name.substr(0, blank);
  return ToUpperAscii(name);
}

}  // namespace

RegFileListing ListRegFile(const std::string& bytes) {
  RegFileListing listing;
  listing.form = GetRegFileForm(bytes, &listing.utf16);
  if (listing.form == RegFileForm::kUnknown) return listing;
  const std::vector<std::string> lines = GetRegFileLines(bytes);
  if (listing.form == RegFileForm::kRegedit) {
    ListOldForm(lines, &listing);
  } else {
    ListQuotedForm(lines, &listing);
  }
  return listing;
}

std::string RegFileFormText(const RegFileListing& listing) {
  const char* form = "no header regedit knows";
  switch (listing.form) {
    case RegFileForm::kRegedit: form = "REGEDIT"; break;
    case RegFileForm::kRegedit4: form = "REGEDIT4"; break;
    case RegFileForm::kVersion5: form = "Windows Registry Editor Version 5.00"; break;
    case RegFileForm::kUnknown: break;
  }
  return std::string(form) + (listing.utf16 ? ", UTF-16" : ", 8-bit");
}

std::set<std::string> OwnComClassKeys(const std::vector<RegFileListing>& listings,
                                      const std::set<std::string>& serverFiles) {
  std::set<std::string> upperServers;
  for (const std::string& file : serverFiles) upperServers.insert(ToUpperAscii(file));
  std::set<std::string> clsids;  // "{...}", upper-cased
  for (const RegFileListing& listing : listings) {
    for (const RegChange& change : listing.changes) {
      if (change.kind != RegChangeKind::kValue || !change.name.empty()) continue;
      const std::vector<std::string> parts = Components(NormalKey(change.key));
      if (parts.size() != 4 || parts[0] != kClassesRoot || parts[1] != "CLSID") continue;
      if ((parts[3] == "INPROCSERVER32" || parts[3] == "LOCALSERVER32") &&
          upperServers.count(ServerFileName(change.data))) {
        clsids.insert(parts[2]);
      }
    }
  }
  std::set<std::string> keys;
  for (const std::string& clsid : clsids) keys.insert(JoinKeyPath({kClassesRoot, "CLSID", clsid}));
  for (const RegFileListing& listing : listings) {
    for (const RegChange& change : listing.changes) {
      if (change.kind != RegChangeKind::kValue || !change.name.empty()) continue;
      const std::vector<std::string> parts = Components(NormalKey(change.key));
      const std::string value = ToUpperAscii(Trim(Unquote(change.data)));
      if (parts.size() == 4 && parts[0] == kClassesRoot && parts[1] == "CLSID" &&
          clsids.count(parts[2]) &&
          (parts[3] == "PROGID" || parts[3] == "VERSIONINDEPENDENTPROGID") && !value.empty() &&
          value.find('\\') == std::string::npos) {
        keys.insert(JoinKeyPath({kClassesRoot, value}));
      }
      if (parts.size() == 3 && parts[0] == kClassesRoot && parts[1] != "CLSID" &&
          parts[2] == "CLSID" && clsids.count(value)) {
        keys.insert(JoinKeyPath({kClassesRoot, parts[1]}));
      }
    }
  }
  return keys;
}

std::vector<std::string> RegChangeMarks(const RegChange& change,
                                        const std::set<std::string>& ownClassKeys) {
  std::vector<std::string> marks;
  if (change.kind == RegChangeKind::kDeleteKey) marks.push_back("deletes the key and all below it");
  if (change.kind == RegChangeKind::kDeleteValue) marks.push_back("deletes the value");

  const std::string key = NormalKey(change.key);
  const std::vector<std::string> parts = Components(key);
  bool autostart = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == "RUN" || part == "RUNONCE" || part == "RUNONCEEX" || part == "RUNSERVICES" ||
        part == "RUNSERVICESONCE" || part == "WINLOGON" || part == "IMAGE FILE EXECUTION OPTIONS") {
      autostart = true;
    }
    // HKEY_LOCAL_MACHINE\SYSTEM\<control set>\Services
    if (i == 3 && part == "SERVICES" && parts[0] == "HKEY_LOCAL_MACHINE" && parts[1] == "SYSTEM") {
      autostart = true;
    }
  }
  if (autostart) marks.push_back("an autostart key");

  bool own = false;
  for (const char* base : {"HKEY_LOCAL_MACHINE\\SOFTWARE\\QELCONFIGURATOR",
                           "HKEY_CURRENT_USER\\SOFTWARE\\QELCONFIGURATOR",
                           "HKEY_LOCAL_MACHINE\\SOFTWARE\\TRILOGY"}) {
    if (Below(key, base)) own = true;
  }
  for (const std::string& base : ownClassKeys) {
    if (Below(key, base)) own = true;
  }
  if (!own) marks.push_back("outside the application's keys");
  return marks;
}
