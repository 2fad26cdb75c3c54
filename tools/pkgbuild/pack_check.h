// qel_pack check: reads a package folder as the installer will, without
// installing anything, and reports in plain lines on standard output: the
// files package.sha256 lists (each there with that SHA-256; the files it does
// not list are notes), the programs (what each is by its PE headers, and its
// signature), the pass-phrase setting and package.tag; each archive the
// package carries (opens with the setting's pass phrase, a full test read of
// every member with its CRC, nested archives too); what the install-files step
// does with each name in install.zip; the model folder of each model archive;
// tag lines for nothing and items without a tag line; every key and value the
// registry files of install.zip write or delete, after the loader-line rewrite
// the run applies, and every line of them that regedit would not merge whole;
// every member name by the name rule of the package's code page. An archive
// the package does not carry is a note with what the run then does; the
// programs, qel_inst.dat and at least one archive must be there. Each line
// begins with "ok", "FAIL", "note" or blanks (what the installer will do).
// Portable.
#pragma once

#include <string>

#include "deploy/reg_file_listing.h"
#include "tools/pkgbuild/program_check.h"

struct CheckOptions {
  // A registry change a reviewer must see (a deletion, an autostart key, a key
  // outside the application's) is a FAIL line instead of a note.
  bool strict = false;
  // Registry keys the package is expected to write besides the application's
  // own (--allow FILE): a change a reviewer must see below one of them is a
  // note that cites the allow file's line, with or without `strict`.
  RegAllowList allow;
  // Whether an unsigned program or a signature that does not verify fails.
  SignaturePolicy signatures;
};

// True when the package is sound: no FAIL line was printed.
bool CheckPackage(const std::string& package, const CheckOptions& options = CheckOptions());
