// What a registry file of a package writes and deletes, read in the file's own
// form with the reader of the installer's loader-line rewrite
// (deploy/reg_file_rewrite.h), for the package check and a run's plan; and the
// changes a reviewer must see: deletions, autostart keys and keys outside the
// application's own. Portable.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "deploy/reg_file_rewrite.h"

enum class RegChangeKind {
  kKey,          // [KEY]: the key is created
  kDeleteKey,    // [-KEY]: the key and everything below it are deleted
  kValue,        // "name"=data, @=data, or a line of the old form
  kDeleteValue,  // "name"=-
};

struct RegChange {
  RegChangeKind kind = RegChangeKind::kKey;
  size_t line = 0;   // the file's line (the header is line 1); a continued value's first
  std::string key;   // as written, without brackets and the minus of a deletion
  std::string name;  // the value's name, unescaped; empty for the default value
  std::string data;  // as written after "=" (continued lines joined); a string still quoted
  std::string text;  // what the check shows, in the file's own form
};

// A line that regedit would not merge whole.
struct RegFileProblem {
  size_t line = 0;
  std::string text;  // the line, blanks around it dropped
  std::string why;   // "a key line that does not close with ]: ..."
};

struct RegFileListing {
  RegFileForm form = RegFileForm::kUnknown;
  bool utf16 = false;
  std::vector<RegChange> changes;         // in file order; none for an unknown form
  std::vector<RegFileProblem> problems;   // in file order
};

// Reads the keys and values of a registry file image as regedit merges it,
// from the lines of the installer's reader (GetRegFileLines). The old REGEDIT
// form has one "HKEY_CLASSES_ROOT\KEY = value" per line (the key's default
// value); the quoted forms have [KEY] lines and value lines below them, hex
// values continued with a backslash at the line end, ";" comments. Each line
// regedit would pass over, or take in part only, is a problem of its own: a
// key line that does not close, a root regedit does not know, a value that does
// not parse (a string that does not close, dword: without 1 to 8 hexadecimal
// digits, hex bytes broken or a continuation that does not go on with them, a
// type regedit does not know), a value outside any key, any other text.
RegFileListing ListRegFile(const std::string& bytes);

// "REGEDIT4, 8-bit", "Windows Registry Editor Version 5.00, UTF-16".
std::string RegFileFormText(const RegFileListing& listing);

// The classes of the package's own COM servers, as far as the package's
// registry files tell them: a CLSID whose InprocServer32 or LocalServer32
// (default value) names one of `serverFiles` (file names, no case), and the
// ProgIDs that such a CLSID names or that name it. Upper-cased, as
// "HKEY_CLASSES_ROOT\CLSID\{...}" and "HKEY_CLASSES_ROOT\PROGID" key paths.
std::set<std::string> OwnComClassKeys(const std::vector<RegFileListing>& listings,
                                      const std::set<std::string>& serverFiles);

// Why a reviewer must see a change; empty when it stays within the
// application's keys (HKEY_LOCAL_MACHINE\Software\QelConfigurator,
// HKEY_CURRENT_USER\Software\QelConfigurator, HKEY_LOCAL_MACHINE\Software\Trilogy
// and `ownClassKeys`) and deletes nothing.
std::vector<std::string> RegChangeMarks(const RegChange& change,
                                        const std::set<std::string>& ownClassKeys);

// A key that an allow file (qel_pack check --allow FILE) says the package is
// expected to write besides the application's own: changes to it and below it
// are told, not failed.
struct RegAllowedKey {
  std::string key;  // as written
  size_t line = 0;
};

struct RegAllowList {
  std::string fileName;  // as given, for the lines that cite it
  std::vector<RegAllowedKey> keys;
};

// Reads an allow file: one key per line as regedit writes them
// (HKEY_CLASSES_ROOT\.npl; the short roots HKLM, HKCU, HKCR, HKU and HKCC do as
// well), blanks around it dropped; "#" at the start of a line or after a blank
// begins a comment; blank lines are passed over. A line that names no registry
// root adds an error ("FILE line N: ..."). True when none was added.
bool ReadRegAllowList(const std::string& text, RegAllowList* list,
                      std::vector<std::string>* errors);

// The allowed key that covers the change's key (the key itself or one above
// it), or null.
const RegAllowedKey* FindAllowedKey(const RegAllowList& list, const RegChange& change);
