// The archive settings: the pass phrase of the package's archives, kept beside
// the program in qel_inst.dat, a scrambled INI file (see scrambled_ini.h) with
// the section "Archives" and the key "PassPhrase". The package builder writes the
// file, with the ANSI code page its member names are made for ("CodePage"); the
// installer unscrambles it in memory only. The phrase is never traced, logged
// or printed.
// The text functions are portable, so the build machine's settings tool uses
// them too; the reading from beside the program exists only on Windows.
#pragma once

#include <string>

extern const char kArchiveSettingsFile[];     // "qel_inst.dat"
extern const char kArchiveSettingsSection[];  // "Archives"
extern const char kArchivePassPhraseKey[];    // "PassPhrase"
extern const char kArchiveCodePageKey[];      // "CodePage"

// The plain INI text that holds `passPhrase`, and `codePage` unless it is 0.
std::string ArchiveSettingsText(const std::string& passPhrase, unsigned codePage = 0);

// A phrase the settings file can hold: not empty, no line ends, no NUL, no
// blanks at either end (the INI reader drops those).
bool IsStorablePassPhrase(const std::string& passPhrase);

// Writes the scrambled settings file (the code page unless it is 0). False for a
// phrase that cannot be stored or when the file cannot be written.
bool WriteArchiveSettings(const std::string& path, const std::string& passPhrase,
                          unsigned codePage = 0);

// Reads the pass phrase from a scrambled settings file. False (and `passPhrase`
// untouched) when the file is missing, damaged or has no such key. *codePage
// (when given) gets the code page it names: 0 when it names none, and when its
// value is no number.
bool ReadArchiveSettings(const std::string& path, std::string& passPhrase,
                         unsigned* codePage = nullptr);

#ifdef _WIN32
// The settings file beside the running program.
std::string ArchiveSettingsPath();

// The archives' pass phrase, read from ArchiveSettingsPath() on first use and
// kept for the process; empty when there is no usable settings file.
const std::string& ArchivePassPhrase();

// Forgets the kept pass phrase, so that the next ArchivePassPhrase() reads the
// file again (tests).
void ResetArchivePassPhrase();
#endif
