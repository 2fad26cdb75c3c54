/*
 * Reads the component's registry entry and runs commands through a separate runner program, in
 * this Wine prefix or in another one. Either way the command goes into a scratch file, the runner
 * gets that path and a report path, and the report is read back before the scratch folder is
 * removed on return. A failed run gives a Report whose why holds the reason.
 */
#include "tests/support/user_settings_support.h"

#include <algorithm>

#include "framework/command_line.h"
#include "framework/registry_value.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "settings/user_settings.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace user_settings {

namespace {

std::string Runner() { return BinDir() + "\\profile_stub_runner.exe"; }

Report ReadReport(const std::string& path) {
  Report report;
  if (!FileExists(path)) {
    report.why = "no report from the runner";
    return report;
  }
  report.lines = SplitLines(ReadFileBytes(path));
  // Sorted, so that a comparison does not depend on the order in which the runner wrote its lines.
  std::sort(report.lines.begin(), report.lines.end());
  return report;
}

// A Windows path of this prefix as any prefix names it: by its host path on Z:.
std::string OnZ(const std::string& path) {
  // Drive C: is a different folder in each prefix, while Wine by default maps Z: to the host's
  // root: host path "/tmp/a" becomes "Z:\tmp\a".
  std::string host = UnixPath(path);
  std::replace(host.begin(), host.end(), '/', '\\');
  return "Z:" + host;
}

}  // namespace

Component ReadComponent() {
  Component component;
  ScopedRegKey key;
  // KEY_WOW64_64KEY selects the 64-bit registry view; without it a 32-bit program would be
  // redirected to the 32-bit one.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUserSettingsComponentKey, 0, KEY_READ | KEY_WOW64_64KEY,
                    key.receive()) != ERROR_SUCCESS) {
    return component;
  }
  component.present = true;
  ReadStringValue(key.get(), "", &component.displayName);
  ReadStringValue(key.get(), "StubPath", &component.stubPath);
  ReadStringValue(key.get(), "Version", &component.version);
  component.package = component.packageVersion = "<none>";
  ReadStringValue(key.get(), "Package", &component.package);
  ReadStringValue(key.get(), "PackageVersion", &component.packageVersion);
  DWORD type = 0, size = sizeof(component.isInstalled);
  // 0xFFFFFFFF marks a value that is missing, too large or not a DWORD, apart from a real 0 or 1.
  // It is set after the query because data of another type may already have been written into the
  // field.
  if (RegQueryValueExA(key.get(), "IsInstalled", nullptr, &type,
                       reinterpret_cast<BYTE*>(&component.isInstalled), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    component.isInstalled = 0xFFFFFFFF;
  }
  return component;
}

Report RunHere(const std::string& command) {
  ScratchFolder folder;
  const std::string commandFile = folder / "command.txt";
  const std::string reportFile = folder / "report.txt";
  WriteFileBytes(commandFile, command);
  const std::string line = QuoteCommandArg(Runner()) + " " + QuoteCommandArg(commandFile) + " " +
                           QuoteCommandArg(reportFile);
  const ProcessResult result = RunProcess(Runner(), line, ProcessWait::kEndAtBound, 120000);
  // Both tests are needed: a runner still going at the two-minute bound has not ended, and one
  // that ended may have failed.
  if (!result.ended || result.exitCode != 0) {
    Report failed;
    failed.why = Format("the runner ended with %lu", result.exitCode);
    return failed;
  }
  return ReadReport(reportFile);
}

Report RunInPrefix(const std::string& command, const std::string& prefix) {
  ScratchFolder folder;
  const std::string commandFile = folder / "command.txt";
  const std::string reportFile = folder / "report.txt";
  WriteFileBytes(commandFile, command);
  // The prefix is set up only when it has no system.reg yet, and exit code 10 marks a failed
  // setup. Disabling mscoree and mshtml keeps Wine from offering to install Mono and Gecko. The
  // runner's status is saved at once because "wineserver -w", which waits for the prefix's server
  // to end, would replace $?.
  const std::string script =
      "export WINEPREFIX=" + ShellQuote(prefix) +
      " WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='\n"
      "unset DISPLAY\n"
      "if [ ! -f \"$WINEPREFIX/system.reg\" ]; then wineboot -i || exit 10; wineserver -w; fi\n"
      "wine " + ShellQuote(UnixPath(Runner())) + " " + ShellQuote(OnZ(commandFile)) + " " +
      ShellQuote(OnZ(reportFile)) + "\n"
      "status=$?\n"
      "wineserver -w\n"
      "exit $status\n";
  std::string output;
  // Four minutes instead of the default one, since this time also has to cover setting up a new
  // prefix.
  const int status = RunUnixScript(script, &output, 240000);
  if (status != 0) {
    Report failed;
    failed.why = Format("the script in the prefix ended with %d: ", status) + output;
    return failed;
  }
  return ReadReport(reportFile);
}

}  // namespace user_settings
