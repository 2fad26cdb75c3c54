// The scenario harness: lays out a main installation and an upgrade package in
// the Wine prefix, runs the real qel_inst.exe with a chosen command line, and
// gives back its console output, exit code, message boxes, trace, profile and
// registry. Reset() puts the machine-wide places back between scenarios.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/box_watcher.h"

namespace scenario {

// The installation's home folder: a long name with blanks (its 8.3 form is what
// the installer uses).
extern const char kHomeLong[];
// The package folder, also with blanks.
extern const char kPackageDir[];
// The current folder of a run started without one.
extern const char kDefaultCurrentDir[];
extern const char kAppKey[];      // Software\QelConfigurator\CfgApp\Application
extern const char kRuntimeLibraries[7][16];
// The file names of the eleven archives a package's unpack steps read from the
// package folder, in unpack order.
std::vector<std::string> PackageArchiveNames();

// The exit code of a run ended by RunAndKillWhen.
constexpr DWORD kKilledExitCode = 99;

struct RunResult {
  DWORD exitCode = 0xFFFFFFFF;
  bool killed = false;  // ended by RunAndKillWhen
  std::string out;
  std::string err;
  std::vector<SeenBox> boxes;
  std::vector<std::string> BoxTexts() const;
};

enum class Launch {
  Quoted,         // "C:\Upgrade Kit\qel_inst.exe"
  QuotedWithArg,  // "C:\Upgrade Kit\qel_inst.exe" /pricingmodel:1
  Unquoted,       // C:\UpgradeKit\qel_inst.exe from a folder without blanks
  BareName,       // qel_inst.exe, started in the package folder
};

// Removes everything scenarios touch: the application's registry keys and its
// Active Setup component, the home folder, the package folder, c:\temp,
// C:\Trilogy, and puts every runtime library back in the system folder.
void Reset();

struct InstallOptions {
  bool withBin = true;
  bool withTqconfig = true;
  bool withDebug = true;
  bool withInstallFolder = true;
  // The Trilogy runtime's default folders (C:\Trilogy\Lib, SCBackbone,
  // SCFormServer, SCDiagramServer, engsvr), as an installed machine has them.
  bool withTrilogyFolders = true;
  std::string server = "QEL";
};
// Registry values "home_path" and "Server", the home folder tree and the
// Trilogy runtime's folders.
void LayOutMainInstallation(const InstallOptions& options = InstallOptions());

// The short form of the home folder, as the installer sees it.
std::string HomeDir();
std::string HomePath(const std::string& sub);

// The package folder with the program, its two libraries, the archive settings
// and a package.tag. `folder` defaults to kPackageDir.
void LayOutPackage(const std::string& folder = std::string(), bool withTag = true);
std::string PackageFolder();
std::string PackagePath(const std::string& name);
// Copies a file of the build's fixtures (relative to build\fixtures) into the package.
void AddPackageFile(const std::string& fixture, const std::string& name = std::string());

void RemoveRuntimeLibrary(const std::string& name);

// Runs the package's qel_inst.exe and waits for it.
RunResult Run(Launch launch = Launch::Quoted);
// Runs it with `commandLine` in `currentDir` (empty: kDefaultCurrentDir). A
// non-empty `pathFirst` is put first on the child's PATH.
RunResult RunCommandLine(const std::string& commandLine, const std::string& currentDir,
                         const std::string& pathFirst = std::string());

// The same with a command line in Unicode (CreateProcessW), for arguments that
// the ANSI code page cannot hold.
RunResult RunWideCommandLine(const std::wstring& commandLine, const std::string& currentDir);
// The same with `program` started instead of the package's qel_inst.exe: a
// package folder whose name the ANSI code page cannot hold.
RunResult RunWideProgram(const std::wstring& program, const std::wstring& commandLine,
                         const std::string& currentDir);

// Runs the package's qel_inst.exe, quoted, in kDefaultCurrentDir with the
// primary `token` (CreateProcessAsUser) and waits for it.
RunResult RunAsUser(HANDLE token);

// Runs the package's qel_inst.exe (quoted, then `arguments`, in `currentDir`)
// and ends it as soon as `killWhen` answers true; killed tells whether it was
// ended so.
RunResult RunAndKillWhen(const std::function<bool()>& killWhen, const std::string& currentDir,
                         const std::string& arguments = std::string());

// Runs the package's qel_inst.exe (quoted, in `currentDir`) and waits for it;
// `beforeStart` is given its process id when the process is made, before its
// first instruction runs.
RunResult RunKnowingProcessId(const std::string& currentDir,
                              const std::function<void(DWORD)>& beforeStart);

std::string TraceBytes();
// The entries of the trace (each without its line end and separator line).
std::vector<std::string> TraceEntries();
bool TraceHas(const std::string& entry);

std::string ProfileString(const std::string& section, const std::string& entry);

}  // namespace scenario
