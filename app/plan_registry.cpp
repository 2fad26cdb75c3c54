/*
 * Keeps an in-memory overlay over the live registry, so that a plan can tell what a run would
 * change while only reading the registry itself. Roots and paths become a PlanKey whose upper-case
 * id indexes the one shared state, g_planned. A read asks the planned values first, then the
 * planned deletions, then the registry, and SetPlanned compares against that result before it
 * stores and tells a change. Merges of registry files parse lines into the same keys and values
 * and pass through the same steps. A change alters what later reads find, so calls must follow the
 * run's order.
 */
#include "app/plan_registry.h"

#include <cwctype>
#include <map>
#include <set>

#include "deploy/reg_file_listing.h"
#include "deploy/reg_file_rewrite.h"
#include "framework/ansi_text.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"

namespace {

// What the plan set and deleted, by key and value in upper case: a key as
// "<root>\<SUBKEY>", a value as the key, a NUL and the name.
struct PlannedRegistry {
  // A value the plan deletes stays here with present false; without that entry a later read would
  // fall through to the registry and find the old one.
  std::map<std::wstring, PlanRegValue> values;
  // Holds parents as well as the keys themselves, and is asked before deletedKeys, so that a key
  // deleted and then made again counts as existing.
  std::set<std::wstring> createdKeys;
  // Entries stay when a key is made again: the values it had in the registry are gone all the
  // same.
  std::vector<std::wstring> deletedKeys;
};

PlannedRegistry g_planned;

std::wstring Upper(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

std::string BytesOf(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// A key of the plan: its root, the sub-key below it and the form it is known by.
struct PlanKey {
  HKEY root = nullptr;
  std::wstring subKey;
  std::wstring id;
};

const wchar_t* RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
  if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
  if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
  if (root == HKEY_USERS) return L"HKEY_USERS";
  if (root == HKEY_CURRENT_CONFIG) return L"HKEY_CURRENT_CONFIG";
  return L"";
}

// Trims backslashes at both ends, so that "\Software\X\" and "Software\X" get one id; the root
// alone gets an id without a backslash.
PlanKey MakeKey(HKEY root, std::wstring subKey) {
  while (!subKey.empty() && subKey.front() == L'\\') subKey.erase(0, 1);
  while (!subKey.empty() && subKey.back() == L'\\') subKey.pop_back();
  PlanKey key;
  key.root = root;
  key.subKey = subKey;
  key.id = Upper(std::wstring(RootName(root)) + (subKey.empty() ? L"" : L"\\" + subKey));
  return key;
}

// A key as a registry file names it: the root in its long or short form, then
// the path below it; false for any other root.
bool ParseKey(const std::wstring& text, PlanKey* key) {
  const size_t slash = text.find(L'\\');
  const std::wstring root = Upper(text.substr(0, slash));
  const std::wstring rest = slash == std::wstring::npos ? std::wstring() : text.substr(slash + 1);
  const struct {
    const wchar_t* longName;
    const wchar_t* shortName;
    HKEY root;
  } roots[] = {
      {L"HKEY_LOCAL_MACHINE", L"HKLM", HKEY_LOCAL_MACHINE},
      {L"HKEY_CURRENT_USER", L"HKCU", HKEY_CURRENT_USER},
      {L"HKEY_CLASSES_ROOT", L"HKCR", HKEY_CLASSES_ROOT},
      {L"HKEY_USERS", L"HKU", HKEY_USERS},
      {L"HKEY_CURRENT_CONFIG", L"HKCC", HKEY_CURRENT_CONFIG},
  };
  for (const auto& known : roots) {
    if (root == known.longName || root == known.shortName) {
      *key = MakeKey(known.root, rest);
      return true;
    }
  }
  return false;
}

// The NUL keeps key and name apart, as a value name may itself contain backslashes; DeletePlanned
// cuts at it to get the key back.
std::wstring ValueId(const PlanKey& key, const std::wstring& name) {
  return key.id + std::wstring(1, L'\0') + Upper(name);
}

// The character after the base must be a backslash: HKEY_USERS\AB begins with HKEY_USERS\A but is
// not below it.
bool SameOrBelow(const std::wstring& id, const std::wstring& base) {
  return id == base || (id.size() > base.size() && id.compare(0, base.size(), base) == 0 &&
                        id[base.size()] == L'\\');
}

bool DeletedByPlan(const std::wstring& id) {
  for (const std::wstring& deleted : g_planned.deletedKeys) {
    if (SameOrBelow(id, deleted)) return true;
  }
  return false;
}

// The order matters: a key made after its deletion exists, and a deleted one does not, even though
// the registry still has it. A key that cannot be opened for reading counts as missing.
bool KeyExistsForPlan(const PlanKey& key) {
  if (g_planned.createdKeys.count(key.id) != 0) return true;
  if (DeletedByPlan(key.id)) return false;
  ScopedRegKey open;
  return RegOpenKeyExW(key.root, key.subKey.c_str(), 0, KEY_QUERY_VALUE,
                       open.receive()) == ERROR_SUCCESS;
}

PlanRegValue ReadValue(const PlanKey& key, const std::wstring& name) {
  PlanRegValue value;
  ScopedRegKey open;
  if (RegOpenKeyExW(key.root, key.subKey.c_str(), 0, KEY_QUERY_VALUE, open.receive()) !=
      ERROR_SUCCESS) {
    return value;
  }
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExW(open.get(), name.c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
    return value;
  }
  // The first query gave the size alone; the second may give a smaller one, hence the resize after
  // it. An empty value needs no second query and is still present.
  std::string data(size, '\0');
  if (size > 0 && RegQueryValueExW(open.get(), name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(&data[0]), &size) != ERROR_SUCCESS) {
    return value;
  }
  data.resize(size);
  value.present = true;
  value.type = type;
  value.data = data;
  return value;
}

// A value planned after its key was deleted is found first; any other value of a deleted key is
// absent, whatever the registry still holds.
PlanRegValue PlannedValue(const PlanKey& key, const std::wstring& name) {
  const auto planned = g_planned.values.find(ValueId(key, name));
  if (planned != g_planned.values.end()) return planned->second;
  if (DeletedByPlan(key.id)) return PlanRegValue();
  return ReadValue(key, name);
}

// Making a key makes its missing parents too: HKEY_CURRENT_USER\A\B is noted, then
// HKEY_CURRENT_USER\A, then the root, where no backslash is left and the loop ends.
void NoteKeyMade(const PlanKey& key) {
  std::wstring id = key.id;
  for (;;) {
    g_planned.createdKeys.insert(id);
    const size_t slash = id.rfind(L'\\');
    if (slash == std::wstring::npos) break;
    id.erase(slash);
  }
}

// A string's data without the zeros after its text.
std::string StringData(std::string data) {
  // Zeros go in pairs, one UTF-16 unit at a time: 41 00 00 00 becomes 41 00, and there the loop
  // stops, so the high byte of "A" stays.
  while (data.size() >= 2 && data[data.size() - 1] == '\0' && data[data.size() - 2] == '\0') {
    data.resize(data.size() - 2);
  }
  return data;
}

// Two absent values are equal whatever their type and data. Strings are compared without their
// terminators, so one stored without its zero is no change; other types must match byte for byte.
bool SameValue(const PlanRegValue& a, const PlanRegValue& b) {
  if (a.present != b.present) return false;
  if (!a.present) return true;
  if (a.type != b.type) return false;
  if (a.type == REG_SZ || a.type == REG_EXPAND_SZ) return StringData(a.data) == StringData(b.data);
  return a.data == b.data;
}

std::string ShownName(const std::string& name) { return name.empty() ? "@" : name; }

std::string ChangeLine(const std::string& shownKey, const std::string& name,
                       const PlanRegValue& before, const PlanRegValue& after) {
  return "reg " + shownKey + " " + ShownName(name) + ": " + ShowRegValue(before) + " -> " +
         ShowRegValue(after);
}

// Sets a value in the plan; the change's line when it changes one.
bool SetPlanned(const PlanKey& key, const std::wstring& name, const std::string& shownKey,
                const std::string& shownName, const PlanRegValue& value, std::string* line) {
  // Read before the store below, which would otherwise give back the new value as the old one.
  const PlanRegValue before = PlannedValue(key, name);
  if (SameValue(before, value)) return false;
  g_planned.values[ValueId(key, name)] = value;
  // Setting a value makes its key; deleting one does not.
  if (value.present) NoteKeyMade(key);
  *line = ChangeLine(shownKey, shownName, before, value);
  return true;
}

// Planned values and made keys at or below the key have to go, since reads ask them before
// deletedKeys and would still find them. What the plan sets there afterwards is kept as new.
void DeletePlanned(const PlanKey& key) {
  for (auto at = g_planned.values.begin(); at != g_planned.values.end();) {
    const std::wstring keyId = at->first.substr(0, at->first.find(L'\0'));
    at = SameOrBelow(keyId, key.id) ? g_planned.values.erase(at) : std::next(at);
  }
  for (auto at = g_planned.createdKeys.begin(); at != g_planned.createdKeys.end();) {
    at = SameOrBelow(*at, key.id) ? g_planned.createdKeys.erase(at) : std::next(at);
  }
  g_planned.deletedKeys.push_back(key.id);
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// "aa,bb,..." into bytes; false for anything else.
bool ParseHexBytes(const std::wstring& text, std::string* bytes) {
  // Each byte needs exactly two digits. Empty text is accepted as no bytes, and so is a comma
  // after the last byte: "0a,0b," gives two bytes, while "0a,,0b" fails at the second comma.
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
  };
  skipBlanks();
  while (at < text.size()) {
    if (at + 1 >= text.size() || HexDigit(text[at]) < 0 || HexDigit(text[at + 1]) < 0) return false;
    bytes->push_back(static_cast<char>(HexDigit(text[at]) * 16 + HexDigit(text[at + 1])));
    at += 2;
    skipBlanks();
    if (at == text.size()) break;
    if (text[at] != L',') return false;
    ++at;
    skipBlanks();
  }
  return true;
}

// A quoted string's text with regedit's escapes undone.
std::wstring UnescapeString(const std::wstring& data) {
  std::wstring text;
  for (size_t i = 1; i < data.size() && data[i] != L'"'; ++i) {
    if (data[i] != L'\\' || i + 1 >= data.size()) {
      text.push_back(data[i]);
      continue;
    }
    const wchar_t next = data[++i];
    switch (next) {
      case L'\\': text.push_back(L'\\'); break;
      case L'"': text.push_back(L'"'); break;
      case L'n': text.push_back(L'\n'); break;
      case L'r': text.push_back(L'\r'); break;
      case L'0': text.push_back(L'\0'); break;
      // An unknown escape keeps its backslash: \t stays as two characters.
      default: text.push_back(L'\\'); text.push_back(next); break;
    }
  }
  return text;
}

// The value that the data of a quoted form's value line sets; false for data
// regedit refuses. `ansiHex`: REGEDIT4, whose hex(2) and hex(7) data are text
// in the ANSI code page that regedit stores in UTF-16.
bool ParseData(const std::wstring& data, bool ansiHex, PlanRegValue* value) {
  value->present = true;
  if (!data.empty() && data[0] == L'"') {
    if (data.size() < 2 || data.back() != L'"') return false;
    value->type = REG_SZ;
    value->data = BytesOf(UnescapeString(data) + L'\0');
    return true;
  }
  const std::wstring upper = Upper(data);
  if (upper.compare(0, 6, L"DWORD:") == 0) {
    const std::wstring digits = data.substr(6);
    // Up to eight digits fit a DWORD, and fewer are taken: dword:a gives 10, like dword:0000000a.
    if (digits.empty() || digits.size() > 8) return false;
    DWORD number = 0;
    for (wchar_t c : digits) {
      if (HexDigit(c) < 0) return false;
      number = number * 16 + static_cast<DWORD>(HexDigit(c));
    }
    *value = PlanDword(number);
    return true;
  }
  if (upper.compare(0, 3, L"HEX") != 0) return false;
  size_t colon = upper.find(L':');
  if (colon == std::wstring::npos) return false;
  DWORD type = REG_BINARY;
  if (colon > 3) {
    // The type stands in brackets as hexadecimal digits: in "hex(2):" the colon is at 6, the loop
    // reads the one digit at 4, and the type is 2. A colon before 6 leaves no room for a digit, as
    // in "hex():".
    if (upper[3] != L'(' || upper[colon - 1] != L')' || colon < 6) return false;
    type = 0;
    for (size_t i = 4; i + 1 < colon; ++i) {
      if (HexDigit(upper[i]) < 0) return false;
      type = type * 16 + static_cast<DWORD>(HexDigit(upper[i]));
    }
  }
  std::string bytes;
  if (!ParseHexBytes(data.substr(colon + 1), &bytes)) return false;
  if (ansiHex && (type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
    // Widening turns 41 00 into 41 00 00 00, the form in which the Unicode functions return the
    // stored value it is compared with.
    bytes = BytesOf(WideFromAnsi(bytes));
  }
  value->type = type;
  value->data = bytes;
  return true;
}

std::string HexText(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += Format(i == 0 ? "%02x" : ",%02x", static_cast<unsigned char>(bytes[i]));
  }
  return text;
}

// The old form, as regedit reads it: lines that begin with HKEY_CLASSES_ROOT
// (as written), the key up to the first blank, its default value the rest of
// the line after an "=" and at most one blank.
void PlanOldFormMerge(const std::string& bytes, bool utf16, std::vector<std::string>* lines) {
  const std::vector<std::string> fileLines = GetRegFileLines(bytes);
  const UINT codePage = utf16 ? CP_UTF8 : CP_ACP;
  for (size_t i = 1; i < fileLines.size(); ++i) {
    std::wstring line = WideFromCodePage(fileLines[i], codePage);
    const size_t start = line.find_first_not_of(L" \t");
    if (start == std::wstring::npos) continue;
    line.erase(0, start);
    if (line.compare(0, 17, L"HKEY_CLASSES_ROOT") != 0) continue;
    size_t keyEnd = 0;
    while (keyEnd < line.size() && !iswspace(line[keyEnd])) ++keyEnd;
    size_t value = keyEnd;
    while (value < line.size() && (line[value] == L' ' || line[value] == L'\t')) ++value;
    // In "HKEY_CLASSES_ROOT\.abc = text" the key ends at 22, the "=" is at 23 and the value begins
    // at 25. A second blank after the "=" would belong to the value, and a line without "=" is
    // taken as well.
    if (value < line.size() && line[value] == L'=') ++value;
    if (value < line.size() && line[value] == L' ') ++value;
    PlanKey key;
    if (!ParseKey(line.substr(0, keyEnd), &key)) continue;
    PlanRegValue data;
    data.present = true;
    data.type = REG_SZ;
    data.data = BytesOf(line.substr(value) + L'\0');
    std::string changeLine;
    const std::string shownKey = AnsiFromWide(line.substr(0, keyEnd));
    if (SetPlanned(key, std::wstring(), shownKey, "", data, &changeLine)) {
      lines->push_back(changeLine);
    }
  }
}

}  // namespace

PlanRegValue PlanString(const std::string& text) {
  PlanRegValue value;
  value.present = true;
  value.type = REG_SZ;
  value.data = BytesOf(WideFromAnsi(text) + L'\0');
  return value;
}

PlanRegValue PlanDword(DWORD number) {
  PlanRegValue value;
  value.present = true;
  value.type = REG_DWORD;
  value.data = std::string(reinterpret_cast<const char*>(&number), sizeof(number));
  return value;
}

std::string ShowRegValue(const PlanRegValue& value) {
  if (!value.present) return "(none)";
  switch (value.type) {
    case REG_SZ: {
      const std::string data = StringData(value.data);
      const std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
      return "\"" + AnsiFromWide(text) + "\"";
    }
    case REG_DWORD:
      // A REG_DWORD of another size cannot be shown as a number and falls to the general form,
      // "hex(4):" and its bytes.
      if (value.data.size() == sizeof(DWORD)) {
        DWORD number = 0;
        memcpy(&number, value.data.data(), sizeof(number));
        return Format("dword:%08lx", static_cast<unsigned long>(number));
      }
      break;
    case REG_BINARY:
      return "hex:" + HexText(value.data);
    default:
      break;
  }
  return Format("hex(%lx):", static_cast<unsigned long>(value.type)) + HexText(value.data);
}

PlanRegValue PlannedRegValue(HKEY root, const std::string& subKey, const std::string& name) {
  return PlannedValue(MakeKey(root, WideFromAnsi(subKey)), WideFromAnsi(name));
}

bool PlanRegWrite(HKEY root, const std::string& subKey, const std::string& shownKey,
                  const std::string& name, const PlanRegValue& value, std::string* line) {
  return SetPlanned(MakeKey(root, WideFromAnsi(subKey)), WideFromAnsi(name), shownKey, name, value,
                    line);
}

std::vector<std::string> PlanRegFileMerge(const std::string& bytes) {
  std::vector<std::string> lines;
  const RegFileListing listing = ListRegFile(bytes);
  if (listing.form == RegFileForm::kUnknown) return lines;
  if (listing.form == RegFileForm::kRegedit) {
    PlanOldFormMerge(bytes, listing.utf16, &lines);
    return lines;
  }
  const UINT codePage = listing.utf16 ? CP_UTF8 : CP_ACP;
  const bool ansiHex = listing.form == RegFileForm::kRegedit4 && !listing.utf16;
  for (size_t i = 0; i < listing.changes.size(); ++i) {
    const RegChange& change = listing.changes[i];
    PlanKey key;
    if (!ParseKey(WideFromCodePage(change.key, codePage), &key)) continue;
    std::string line;
    switch (change.kind) {
      case RegChangeKind::kKey: {
        // A key that the file gives a value is told by that value's line.
        const bool valueFollows = i + 1 < listing.changes.size() &&
                                  listing.changes[i + 1].kind != RegChangeKind::kKey &&
                                  listing.changes[i + 1].kind != RegChangeKind::kDeleteKey;
        if (!KeyExistsForPlan(key) && !valueFollows) lines.push_back("reg + " + change.key);
        NoteKeyMade(key);
        break;
      }
      case RegChangeKind::kDeleteKey:
        // Asked before DeletePlanned, after which the key would count as missing and its line
        // would be lost.
        if (KeyExistsForPlan(key)) lines.push_back("reg - " + change.key);
        DeletePlanned(key);
        break;
      case RegChangeKind::kValue: {
        PlanRegValue value;
        // Data that cannot be read leaves the value as it was; the rest of the file is still
        // merged.
        if (!ParseData(WideFromCodePage(change.data, codePage), ansiHex, &value)) break;
        const std::wstring name = WideFromCodePage(change.name, codePage);
        if (SetPlanned(key, name, change.key, change.name, value, &line)) {
          lines.push_back(line);
        }
        // SetPlanned notes the key only when the value changes, so it is noted here for an
        // unchanged one too.
        NoteKeyMade(key);
        break;
      }
      case RegChangeKind::kDeleteValue:
        // The empty PlanRegValue stands for no value, so deleting one that is absent already gives
        // no line.
        if (SetPlanned(key, WideFromCodePage(change.name, codePage), change.key, change.name,
                       PlanRegValue(), &line)) {
          lines.push_back(line);
        }
        break;
    }
  }
  return lines;
}

// g_planned lasts as long as the program, so a second plan would otherwise see the first one's
// changes as already made.
void ResetPlanRegistry() { g_planned = PlannedRegistry(); }
