/*
 * Turns a pass phrase into a small INI text and back through the scrambled-file functions, and on
 * Windows keeps the phrase it read for the process. Writing refuses phrases that the INI form
 * would cut or trim, so a stored phrase reads back unchanged.
 */
#include "settings/archive_settings.h"

#include "settings/scrambled_ini.h"

#ifdef _WIN32
#include "framework/known_folders.h"
#include "framework/strings.h"
#endif

const char kArchiveSettingsFile[] = "qel_inst.dat";
const char kArchiveSettingsSection[] = "Archives";
const char kArchivePassPhraseKey[] = "PassPhrase";

namespace {

// Overwrites a text that held the pass phrase before it is let go.
void Wipe(std::string& text) {
  // The bytes are zeroed before clear(), which would set size() to 0 and leave the loop nothing to
  // do. volatile keeps the compiler from dropping these writes as dead.
  volatile char* p = text.empty() ? nullptr : &text[0];
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace

std::string ArchiveSettingsText(const std::string& passPhrase) {
  return std::string("[") + kArchiveSettingsSection + "]\r\n" + kArchivePassPhraseKey + "=" +
         passPhrase + "\r\n";
}

bool IsStorablePassPhrase(const std::string& passPhrase) {
  if (passPhrase.empty()) return false;
  // The length 3 keeps the NUL in the set; the literal alone would end before it.
  if (passPhrase.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  const char first = passPhrase.front();
  const char last = passPhrase.back();
  return first != ' ' && first != '\t' && last != ' ' && last != '\t';
}

bool WriteArchiveSettings(const std::string& path, const std::string& passPhrase) {
  if (!IsStorablePassPhrase(passPhrase)) return false;
  std::string text = ArchiveSettingsText(passPhrase);
  bool written = WriteScrambledFile(path, text);
  Wipe(text);
  return written;
}

bool ReadArchiveSettings(const std::string& path, std::string& passPhrase) {
  std::string text;
  std::string value;
  bool found = ReadScrambledFile(path, text) &&
               FindIniValue(text, kArchiveSettingsSection, kArchivePassPhraseKey, value) &&
               !value.empty();
  if (found) passPhrase = value;
  // Wiped on failure too: the text may be unscrambled even when the key is not found.
  Wipe(text);
  Wipe(value);
  return found;
}

#ifdef _WIN32

namespace {
std::string g_passPhrase;
bool g_passPhraseRead = false;
}  // namespace

std::string ArchiveSettingsPath() {
  return JoinPath(ProgramFolder(), kArchiveSettingsFile);
}

const std::string& ArchivePassPhrase() {
  if (!g_passPhraseRead) {
    // Set before the read, so a missing or damaged file is tried once and the phrase stays empty
    // until a reset.
    g_passPhraseRead = true;
    ReadArchiveSettings(ArchiveSettingsPath(), g_passPhrase);
  }
  return g_passPhrase;
}

void ResetArchivePassPhrase() {
  // A reference obtained earlier from ArchivePassPhrase() turns empty here.
  Wipe(g_passPhrase);
  g_passPhraseRead = false;
}

#endif
