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
  std::string key;   // as written, without brackets and the minus of a deletion
  std::string name;  // the value's name, unescaped; empty for the default value
  std::string data;  // as written after "=" (continued lines joined); a string still quoted
  std::string text;  // what the check shows, in the file's own form
};

struct RegFileListing {
  RegFileForm form = RegFileForm::kUnknown;
  bool utf16 = false;
  std::vector<RegChange> changes;  // in file order; none for an unknown form
};

// Reads the keys and values of a registry file image. The old REGEDIT form has
// one "KEY = value" per line (the key's default value); the quoted forms have
// [KEY] lines and value lines below them, hex values continued with a
// backslash at the line end. Comments, blank lines and lines regedit would not
// take are passed over.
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
