/*
 * Reads the text of a .reg file into a list of changes and a list of problems, following regedit's
 * own way through the lines, and then judges the changes. ListRegFile chooses one of two parsers
 * by the file's header; both keep keys as the file spells them. The judging functions bring keys
 * to one normal spelling before they compare, so short root names, case and the several places of
 * the COM classes make no difference. The keys OwnComClassKeys gathers from a set of listings are
 * already in that spelling and are meant for RegChangeMarks; the allow list that ReadRegAllowList
 * fills is searched by FindAllowedKey.
 */
#include "deploy/reg_file_listing.h"

#include "framework/strings.h"

namespace {

const char kClassesRoot[] = "HKEY_CLASSES_ROOT";

// Strips blanks and tabs only. A text of nothing else must return early, since substr throws when
// it starts at npos.
std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  const size_t stop = text.find_last_not_of(" \t");
  return text.substr(start, stop - start + 1);
}

// The text of a quoted string of the quoted forms, its escapes undone; a text
// that is not quoted stays as it is.
std::string Unquote(const std::string& data) {
  // A lone quote has no room for a string and comes back unchanged, like unquoted data.
  if (data.size() < 2 || data[0] != '"') return data;
  std::string out;
  for (size_t i = 1; i < data.size(); ++i) {
    if (data[i] == '\\' && i + 1 < data.size()) {
      out.push_back(data[++i]);
    } else if (data[i] == '"') {
      // The first unescaped quote ends the string, so a comment after it is dropped.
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
    // The name must end here or be followed by a backslash; otherwise HKCUX would be taken for
    // HKCU.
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
  // The added backslash keeps a sibling out: A\BC is not below A\B.
  return key == base || StartsWith(key, base + "\\");
}

// Splits a key at its backslashes. The result has at least one part, an empty one for an empty
// key, so callers may read parts[0] without a check; two backslashes in a row give an empty part
// between them.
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

// The roots regedit opens keys below, as a key line spells them (no case).
const char* const kRegeditRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_USERS",        "HKEY_CLASSES_ROOT",
                                     "HKEY_CURRENT_CONFIG", "HKEY_CURRENT_USER", "HKEY_DYN_DATA"};

// True when regedit finds the root of `key`: one of kRegeditRoots, then the
// end or a backslash. *below (when given) tells whether a path follows it.
bool HasRegeditRoot(const std::string& key, bool* below = nullptr) {
  // Only the long names are in the table, so a short name such as HKLM is refused unless the
  // caller passes the key through NormalKey first.
  const std::string upper = ToUpperAscii(key);
  for (const char* root : kRegeditRoots) {
    const std::string name = root;
    if (StartsWith(upper, name) && (upper.size() == name.size() || upper[name.size()] == '\\')) {
      if (below) *below = upper.size() > name.size() + 1;
      return true;
    }
  }
  return false;
}

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHexDigit(char c) { return HexValue(c) >= 0; }

// Returns the text's size when only blanks are left, so callers must check the result before they
// index with it.
size_t SkipBlanks(const std::string& text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at;
}

// True when only blanks, or blanks and a ";" comment, stand from `at` on.
bool RestIsEmpty(const std::string& text, size_t at) {
  at = SkipBlanks(text, at);
  return at == text.size() || text[at] == ';';
}

// One line of comma-separated hex bytes, as regedit reads the data of hex:,
// hex(N): and their continued lines. kContinued: a backslash after the last
// byte says the value goes on (only blanks or a comment after it).
enum class HexLine { kEnd, kContinued, kBroken };

HexLine ReadHexLine(const std::string& text, size_t at) {
  if (at >= text.size()) return HexLine::kEnd;  // "hex:" alone: no bytes
  while (at < text.size()) {
    at = SkipBlanks(text, at);
    size_t digits = 0;
    unsigned long byte = 0;
    while (at < text.size() && IsHexDigit(text[at])) {
      byte = byte * 16 + static_cast<unsigned long>(HexValue(text[at]));
      // Checked after each digit, so the number cannot overflow however long the run is. The value
      // is limited, not the digit count: 0041 passes as 41, while 100 is broken.
      if (byte > 0xff) return HexLine::kBroken;
      ++at, ++digits;
    }
    if (digits == 0) {
      // No digits where a byte could stand. A backslash here continues the value, which means it
      // has to follow a comma: "01,02,\" is continued, but "01,02\" is broken. A comment ends the
      // line, and anything else, such as a second comma, breaks it.
      if (at < text.size() && text[at] == '\\') {
        return RestIsEmpty(text, at + 1) ? HexLine::kContinued : HexLine::kBroken;
      }
      return at < text.size() && text[at] == ';' ? HexLine::kEnd : HexLine::kBroken;
    }
    // The comma must touch the byte before it; blanks are skipped only after it, so "01, 02" is
    // good and "01 ,02" is broken.
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    return RestIsEmpty(text, at) ? HexLine::kEnd : HexLine::kBroken;
  }
  // Reached when the text ends right after a comma, which is accepted as the end of the value.
  return HexLine::kEnd;
}

// The old REGEDIT form: regedit takes the lines that begin with
// HKEY_CLASSES_ROOT (exactly so, in the first column), each the key up to the
// first blank and its default value after it: blanks, an optional "=", at most
// one blank skipped.
void ListOldForm(const std::vector<std::string>& lines, RegFileListing* listing) {
  const std::string classes = kClassesRoot;
  // Index 0 is the header line, which ListRegFile has already judged; line numbers in the listing
  // count from 1.
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t number = i + 1;
    if (SkipBlanks(line, 0) == line.size()) continue;
    // Tested on the untrimmed line, because an indented key line is not taken in this form.
    if (!StartsWith(line, classes)) {
      listing->problems.push_back(
          {number, Trim(line),
           "regedit takes only lines that begin with HKEY_CLASSES_ROOT, in the first column, in "
           "a REGEDIT file and passes over this one"});
      continue;
    }
    size_t keyEnd = 0;
    while (keyEnd < line.size() && line[keyEnd] != ' ' && line[keyEnd] != '\t') ++keyEnd;
    const std::string key = line.substr(0, keyEnd);
    // The prefix test above also lets a name like HKEY_CLASSES_ROOTS through; here the root must
    // end or be followed by a backslash.
    if (!HasRegeditRoot(key)) {
      listing->problems.push_back({number, Trim(line), "names no key regedit can open"});
      continue;
    }
    // For "HKEY_CLASSES_ROOT\.x =  y" the blank and the = are skipped, then one blank, so the data
    // is " y" with the second blank kept. A line with a key alone gives empty data. The change's
    // name is not set, which marks the key's default value.
    size_t value = SkipBlanks(line, keyEnd);
    if (value < line.size() && line[value] == '=') ++value;
    if (value < line.size() && line[value] == ' ') ++value;
    RegChange change;
    change.kind = RegChangeKind::kValue;
    change.line = number;
    change.key = key;
    change.data = line.substr(value);
    change.text = Trim(line);
    listing->changes.push_back(change);
  }
}

// The quoted forms, line by line as regedit's parser reads them: [KEY] and
// [-KEY] lines, @= and "name"= value lines below the key (strings, dword:,
// hex: and hex(N):, hex data continued over lines ending in a backslash), ";"
// comments and blank lines. Every other line, and every line regedit would take
// in part only or not at all, is a problem of its line.
void ListQuotedForm(const std::vector<std::string>& lines, RegFileListing* listing) {
  std::string key;  // the open key; empty before the first, below a deleted one and a bad one
  auto problem = [listing](size_t number, const std::string& line, const std::string& why) {
    listing->problems.push_back({number, Trim(line), why});
  };
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& raw = lines[i];
    const size_t number = i + 1;
    // Unlike the old form, indented lines are taken here.
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      // The last ] closes the key, so a key name may hold a ] itself; what stands after it is left
      // out of the change.
      const size_t close = line.rfind(']');
      if (line.size() < 2 || line[1] == ' ' || line[1] == '\t' || close == std::string::npos) {
        problem(number, line,
                "a key line that does not close with ]: regedit opens no key, and the values "
                "below it go into the key before it");
        // Leaves before key is cleared on purpose: the values that follow are listed under the key
        // opened earlier, as the problem text says.
        continue;
      }
      const bool deletes = line[1] == '-';
      RegChange change;
      change.kind = deletes ? RegChangeKind::kDeleteKey : RegChangeKind::kKey;
      change.line = number;
      // Skips "[" or "[-". In "[-HKEY_USERS\A]" the closing bracket is at 14, so 12 characters
      // from position 2 give HKEY_USERS\A.
      change.key = line.substr(deletes ? 2 : 1, close - (deletes ? 2 : 1));
      change.text = line.substr(0, close + 1);
      bool below = false;
      const bool rooted = HasRegeditRoot(change.key, &below);
      // Cleared before the checks, so that a refused or deleted key leaves none open and the
      // values below it are reported instead of landing in the previous key.
      key.clear();
      // A deletion needs a path below the root, while a plain key line may name the root alone.
      if (deletes && (!rooted || !below)) {
        const bool stops = !change.key.empty() && (change.key[0] == 'H' || change.key[0] == 'h');
        problem(number, change.text,
                stops ? "deletes no key below a registry root regedit knows: regedit stops at "
                        "this line and merges nothing after it"
                      : "deletes nothing: regedit deletes only keys below a registry root");
        continue;
      }
      if (!rooted) {
        problem(number, change.text,
                "names no registry root regedit knows (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, "
                "HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG): regedit opens no key and "
                "sets none of the values below it");
        continue;
      }
      if (!deletes) key = change.key;
      listing->changes.push_back(change);
      continue;
    }
    size_t at = 0;
    std::string name;
    if (line[0] == '@') {
      // The name stays empty for @, which is how the default value is told from named ones later
      // on.
      at = 1;
    } else if (line[0] == '"') {
      at = PastQuotedString(line, 0, RegNulEscape::kNoString);
      if (at == std::string::npos) {
        problem(number, line, "a value name that does not close with \": regedit passes over the line");
        continue;
      }
      name = Unquote(line.substr(0, at));
    } else {
      problem(number, line, "not a key, value or comment line: regedit passes over it");
      continue;
    }
    at = SkipBlanks(line, at);
    if (at >= line.size() || line[at] != '=') {
      problem(number, line, "no = after the value name: regedit passes over the line");
      continue;
    }
    at = SkipBlanks(line, at + 1);
    // data holds the value alone, for the syntax checks and the listing; text holds the whole
    // line, for messages. Both grow together when hex data is continued.
    std::string data = line.substr(at);
    std::string text = line;
    bool good = true;
    // Some branches set this even when the value is good; it is read only when good is false.
    // Empty then means the problem is already listed.
    std::string why;
    if (StartsWith(data, "-")) {
      good = RestIsEmpty(data, 1);
      why = "text after the - of a deletion: regedit deletes nothing";
    } else if (StartsWith(data, "\"")) {
      const size_t past = PastQuotedString(data, 0, RegNulEscape::kNoString);
      good = past != std::string::npos && RestIsEmpty(data, past);
      why = past == std::string::npos ? "a string that does not close with \": regedit sets nothing"
                                      : "text after the string: regedit sets nothing";
    } else if (StartsWith(data, "dword:")) {
      // 6 is the length of "dword:". Blanks may follow the colon, and 8 digits are the most that
      // 32 bits hold.
      size_t digits = SkipBlanks(data, 6);
      const size_t first = digits;
      while (digits < data.size() && IsHexDigit(data[digits])) ++digits;
      good = digits > first && digits - first <= 8 && RestIsEmpty(data, digits);
      why = "dword: takes 1 to 8 hexadecimal digits: regedit sets nothing";
    } else if (StartsWith(data, "hex:") || StartsWith(data, "hex(")) {
      // 4 is the length of both "hex:" and "hex(". In "hex(2):00" the digits end at 5, where the )
      // stands, the colon is at 6, and the bytes begin at close + 2 = 7.
      size_t bytes = 4;
      if (data[3] == '(') {
        size_t close = bytes;
        while (close < data.size() && IsHexDigit(data[close])) ++close;
        const bool typed = close > bytes && close - bytes <= 8 && close + 1 < data.size() &&
                           data[close] == ')' && data[close + 1] == ':';
        bytes = close + 2;
        if (!typed) {
          good = false;
          why = "hex( takes a type in hexadecimal digits and \"):\": regedit sets nothing";
        }
      }
      HexLine read = good ? ReadHexLine(data, bytes) : HexLine::kEnd;
      // The value goes on over the lines that end in a backslash; blank lines
      // and comments between them are passed over.
      while (good && read == HexLine::kContinued && i + 1 < lines.size()) {
        // Moves the outer loop's index too, so that continued lines are not read again as lines of
        // their own.
        const std::string next = Trim(lines[++i]);
        if (next.empty() || next[0] == ';') continue;
        // Cuts the continuing backslash off before joining: "hex:01,\" and "02" become
        // "hex:01,02".
        const size_t cut = data.rfind('\\');
        data = Trim(data.substr(0, cut)) + next;
        text = Trim(text.substr(0, text.rfind('\\'))) + next;
        if (!IsHexDigit(next[0])) {
          // i has already moved on, so i + 1 is the number of the continued line; the line where
          // the value began is named in the text.
          problem(i + 1, next,
                  "line " + std::to_string(number) + " ends in a backslash, but this line does not "
                  "go on with hex bytes: regedit sets nothing of the value and passes over this line");
          good = false;
          why.clear();
          break;
        }
        // Only the new line is read, since the bytes before it have already passed.
        read = ReadHexLine(next, 0);
      }
      if (good && read == HexLine::kBroken) {
        good = false;
        why = "not comma-separated hex bytes (00 to ff): regedit sets nothing";
      }
    } else {
      good = false;
      why = "a value of a type regedit does not know (it takes \"text\", dword:, hex: and "
            "hex(N):): it sets nothing";
    }
    if (!good) {
      if (!why.empty()) problem(number, text, why);
      continue;
    }
    // Comes after the syntax checks, so a malformed value outside a key is reported for its
    // syntax, not for the missing key.
    if (key.empty()) {
      problem(number, text, "a value outside any key regedit opened: regedit sets it nowhere");
      continue;
    }
    RegChange change;
    // Only a bare -, maybe with a comment, gets here as a deletion; a string that holds a - begins
    // with its quote.
    change.kind = StartsWith(data, "-") ? RegChangeKind::kDeleteValue : RegChangeKind::kValue;
    change.line = number;
    change.key = key;
    change.name = name;
    change.data = data;
    change.text = "[" + key + "] " + text;
    listing->changes.push_back(change);
  }
}

// The file name that a server value names: a path, maybe quoted, maybe with
// arguments after it.
std::string ServerFileName(const std::string& data) {
  // Unquote undoes the registry file's own quoting; a path may still have quotes inside it. The
  // data "\"C:\\My Dir\\a.exe\" -x" becomes "C:\My Dir\a.exe" -x, then C:\My Dir\a.exe, and ends
  // as A.EXE.
  std::string path = Trim(Unquote(data));
  if (!path.empty() && path[0] == '"') {
    const size_t close = path.find('"', 1);
    path = path.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Looked for only after the folders are gone, so that a blank in a folder name does not cut the
  // path short.
  const size_t blank = name.find(' ');
  if (blank != std::string::npos) name = name.substr(0, blank);
  return ToUpperAscii(name);
}

}  // namespace

// Takes the raw bytes of the file. An unknown header returns a listing without changes or
// problems, so callers have to look at form to tell it from an empty file.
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

// Works in two passes over all listings: first the class ids whose server is one of serverFiles,
// then the program names tied to those ids. The second pass needs the complete set of ids, because
// a program name may stand before its class or in another listing. The keys returned are in normal
// spelling.
std::set<std::string> OwnComClassKeys(const std::vector<RegFileListing>& listings,
                                      const std::set<std::string>& serverFiles) {
  std::set<std::string> upperServers;
  for (const std::string& file : serverFiles) upperServers.insert(ToUpperAscii(file));
  std::set<std::string> clsids;  // "{...}", upper-cased
  for (const RegFileListing& listing : listings) {
    for (const RegChange& change : listing.changes) {
      if (change.kind != RegChangeKind::kValue || !change.name.empty()) continue;
      const std::vector<std::string> parts = Components(NormalKey(change.key));
      // Exactly root, CLSID, id and server key. A class written below HKLM\Software\Classes also
      // has these four parts once its key is normal.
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
      // The link from the class to its program name. An empty value would make the whole of
      // HKEY_CLASSES_ROOT the application's own, and one with a backslash would name a deeper key,
      // so both are left out.
      if (parts.size() == 4 && parts[0] == kClassesRoot && parts[1] == "CLSID" &&
          clsids.count(parts[2]) &&
          (parts[3] == "PROGID" || parts[3] == "VERSIONINDEPENDENTPROGID") && !value.empty() &&
          value.find('\\') == std::string::npos) {
        keys.insert(JoinKeyPath({kClassesRoot, value}));
      }
      // The link the other way: a name whose CLSID subkey holds one of the ids as its default
      // value.
      if (parts.size() == 3 && parts[0] == kClassesRoot && parts[1] != "CLSID" &&
          parts[2] == "CLSID" && clsids.count(value)) {
        keys.insert(JoinKeyPath({kClassesRoot, parts[1]}));
      }
    }
  }
  return keys;
}

// Gives the remarks for one change, in a fixed order: deletion, autostart, foreign key.
// ownClassKeys must be in normal spelling, as OwnComClassKeys returns them, since they are
// compared without another conversion.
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
    // Compares whole parts at any depth, so a key below Run is marked as well, but one named
    // Runner is not.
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
  // An own key has to be one of the bases or below it; a change to a parent such as
  // HKEY_LOCAL_MACHINE\SOFTWARE gets this mark.
  if (!own) marks.push_back("outside the application's keys");
  return marks;
}

// Adds to *list and *errors without clearing them. list->fileName should be set before the call,
// because the error texts begin with it.
bool ReadRegAllowList(const std::string& text, RegAllowList* list,
                      std::vector<std::string>* errors) {
  size_t number = 0;
  bool good = true;
  // The <= lets an empty last line through, which is then skipped. A last line without a line end
  // puts start one past the size, and that ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1)) {
      // A # begins a comment only at the start of the line or after a blank, since key names may
      // hold one: "HKCU\A#1 # note" keeps HKCU\A#1.
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line.erase(hash);
        break;
      }
    }
    line = Trim(line);
    if (line.empty()) continue;
    // Made normal first, so that short root names are accepted in the list too.
    if (!HasRegeditRoot(NormalKey(line))) {
      errors->push_back(list->fileName + " line " + std::to_string(number) + ": " + line +
                        ": not a registry key (it begins with a root: HKEY_LOCAL_MACHINE, "
                        "HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG)");
      // Reading goes on after a bad line, so one call gathers the errors of the whole text; the
      // good keys are still added.
      good = false;
      continue;
    }
    list->keys.push_back({line, number});
  }
  return good;
}

// Returns the first entry, in the list's order, that is the changed key or lies above it, or
// nullptr when none does. The pointer leads into list.keys, so it holds only while that list lives
// and its keys are not changed.
const RegAllowedKey* FindAllowedKey(const RegAllowList& list, const RegChange& change) {
  const std::string key = NormalKey(change.key);
  for (const RegAllowedKey& allowed : list.keys) {
    if (Below(key, NormalKey(allowed.key))) return &allowed;
  }
  return nullptr;
}
