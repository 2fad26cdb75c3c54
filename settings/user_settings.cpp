#include "settings/user_settings.h"

#include <windows.h>

#include <cstdlib>

#include "archive/package_contract.h"
#include "env/package_paths.h"
#include "framework/command_line.h"
#include "framework/registry_value.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

const char kUserSettingsComponentKey[] =
    "Software\\Microsoft\\Active Setup\\Installed Components\\QelConfigurator.UserSettings";

namespace {

const char kDisplayName[] = "Qel Configurator user settings";

// A text that may stand quoted in a command of the command interpreter without
// the interpreter acting on it: no quote to end the quoting, no variable (% and,
// with delayed expansion, !), no line end or other control character.
bool PassesTheInterpreter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '%' || c == '!') return false;
  }
  return true;
}

// One "reg.exe add" of a value into HKEY_CURRENT_USER.
std::string RegAddLine(const std::string& regExe, const std::string& key,
                       const ProfileWrite& value) {
  std::string line = QuoteCommandArg(regExe) + " add " + QuoteCommandArg(key) + " /v " +
                     QuoteCommandArg(value.entry);
  if (value.isInt) {
    line += " /t REG_DWORD /d " +
            QuoteCommandArg(Format("%lu", static_cast<unsigned long>(static_cast<DWORD>(value.number))));
  } else {
    line += " /t REG_SZ /d " + QuoteCommandArg(value.text);
  }
  return line + " /f";
}

// The leading number of a Version value ("3,0,0,0" gives 3); 0 for none.
unsigned long VersionNumber(const std::string& version) {
  return std::strtoul(version.c_str(), nullptr, 10);
}

bool WriteDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof(value)) == ERROR_SUCCESS;
}

// A string value of the component: written when `text` is not empty, else
// removed (a value that is not there counts as removed).
bool WriteOrRemove(HKEY key, const char* name, const std::string& text) {
  if (!text.empty()) return WriteStringValue(key, name, text);
  const LONG removed = RegDeleteValueA(key, name);
  return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND;
}

void NotRegistered(const std::string& why) {
  TraceRunFailure("Per-user settings not set up for the users of this machine: " + why,
                  "per-user settings not set up: " + why);
}

}  // namespace

std::string UserSettingsCommand(const std::vector<ProfileWrite>& values, std::string* why) {
  if (values.empty()) {
    *why = "no value to write";
    return std::string();
  }
  if (GetRegistryKeyName().empty() || GetProfileName().empty()) {
    *why = "the application profile has no names";
    return std::string();
  }
  const std::string cmdExe = SystemProgramPath("cmd.exe");
  const std::string regExe = SystemProgramPath("reg.exe");
  if (cmdExe.empty() || regExe.empty()) {
    *why = "cmd.exe or reg.exe is not in the system folder";
    return std::string();
  }
  std::string lines;
  for (const ProfileWrite& value : values) {
    const std::string key = JoinKeyPath(
        {"HKCU\\Software", GetRegistryKeyName(), GetProfileName(), value.section});
    for (const std::string* text : {&key, &value.entry, &value.text, &regExe}) {
      if (!PassesTheInterpreter(*text)) {
        *why = "a name or value holds a character that the command interpreter would act on: " +
               *text;
        return std::string();
      }
    }
    if (value.entry.empty()) {
      *why = "a value without a name in " + key;
      return std::string();
    }
    lines += (lines.empty() ? "" : " & ") + RegAddLine(regExe, key, value);
  }
  // /d: no AutoRun command of the user's; /s /c: the text between the first
  // and the last quote is the command, as it stands.
  return QuoteCommandArg(cmdExe) + " /d /s /c \"" + lines + "\"";
}

void RegisterUserSettings() {
  const std::vector<ProfileWrite>& values = ProfileWrites();
  if (values.empty()) return;
  std::string why;
  const std::string command = UserSettingsCommand(values, &why);
  if (command.empty()) {
    NotRegistered(why);
    return;
  }
  const std::string where = std::string("HKEY_LOCAL_MACHINE\\") + kUserSettingsComponentKey;
  ScopedRegKey key;
  const LONG created =
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUserSettingsComponentKey, 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                      key.receive(), nullptr);
  if (created != ERROR_SUCCESS) {
    NotRegistered(Format("%s cannot be written (error %ld)", where.c_str(), created));
    return;
  }
  const PackageIdentity package =
      PackageDir.empty() ? PackageIdentity()
                         : ReadPackageIdentityFile(InPackageDir(kPackageIdentityFile));
  std::string stubPath, version, packageName, packageVersion;
  ReadStringValue(key.get(), "StubPath", &stubPath);
  ReadStringValue(key.get(), "Version", &version);
  ReadStringValue(key.get(), "Package", &packageName);
  ReadStringValue(key.get(), "PackageVersion", &packageVersion);
  unsigned long number = VersionNumber(version);
  // The same command of the same package has run at every user's logon
  // already, or will; anything else runs once more for each user.
  const bool same = number > 0 && stubPath == command && package.Given() &&
                    packageName == package.name && packageVersion == package.version;
  if (!same) ++number;
  const std::string newVersion = Format("%lu,0,0,0", number);
  const bool written = WriteStringValue(key.get(), "", kDisplayName) &&
                       WriteStringValue(key.get(), "StubPath", command) &&
                       WriteDword(key.get(), "IsInstalled", 1) &&
                       WriteOrRemove(key.get(), "Package", package.name) &&
                       WriteOrRemove(key.get(), "PackageVersion", package.version) &&
                       WriteStringValue(key.get(), "Version", newVersion);
  if (!written) {
    NotRegistered(where + " could not be written");
    return;
  }
  WriteTrace(Format("Per-user settings set up for each user's next logon: %s, Version %s, "
                    "StubPath %s",
                    where.c_str(), newVersion.c_str(), command.c_str()));
}
