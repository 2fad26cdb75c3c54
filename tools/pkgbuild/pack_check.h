// qel_pack check: reads a package folder as the installer will, without
// installing anything, and reports in plain lines on standard output: the
// programs, the pass-phrase setting and package.tag; each of the eleven
// archives (present, opens with the setting's pass phrase, a full test read of
// every member with its CRC, nested archives too); what the install-files step
// does with each name in install.zip; the model folder of each model archive;
// tag lines for nothing and items without a tag line. Each line begins with
// "ok", "FAIL", "note" or blanks (what the installer will do). Portable.
#pragma once

#include <string>

// True when the package is complete and sound: no FAIL line was printed.
bool CheckPackage(const std::string& package);
