// Prerequisite installers and registry merges of the install-files step: the
// MSXML and SOAP packages through msiexec, the VC10 runtime installer, registry
// files through regedit, COM servers through regsvr32, and the closing
// registrations after the walk.
#pragma once

#include <string>

// The texts of one Windows Installer package. The trace form of the "missing"
// text may differ from the console form.
struct MsiTexts {
  const char* missingShown;
  const char* missingTraced;
  const char* start;
  const char* end;
};

extern const MsiTexts kMsxmlTexts;
extern const MsiTexts kSoapTexts;

// Installs one package with "msiexec /qb! /i <package>" ("/qn /norestart" in a
// quiet run, which shows no window and never restarts the machine) and waits.
// msiexec's exit code is read in Windows Installer's convention
// (ExitCodes::kWindowsInstaller); when the package was not installed the missing
// text follows on the console and in the trace.
void RunMsiInstall(const std::string& packagePath, const MsiTexts& texts);
// msiexec's arguments for the package in this run: "/qb! /i <package>" or
// "/qn /i <package>", quoted.
std::string MsiInstallArguments(const std::string& packagePath);

// Runs "<installer> /passive /norestart" ("/q /norestart" in a quiet run) and
// waits; its exit code is read as ExitCodes::kRuntimeInstaller.
void RunVcRuntimeInstall(const std::string& installerPath);
// Its command line in this run, the installer's path quoted.
std::string VcRuntimeCommandLine(const std::string& installerPath);

// regedit's arguments for merging a registry file: "-s <file>", quoted.
std::string RegeditArguments(const std::string& regPath);

// The first half of MergeLoaderRegFile: the loader's command lines of the file
// pointed at HomeDir\bin, the file replaced in one step when a line changed
// (traced as MergeLoaderRegFile says).
void RewriteLoaderRegFile(const std::string& regPath);

// Points the price-list loader's command lines of a registry file at HomeDir\bin
// (RewriteRegFileLoaderLines), then merges the file. The file is replaced only
// when a line changed, in one step; a file whose form is unknown is merged as it
// is and traced; a file that cannot be replaced is merged as it is, traced and
// recorded as a failure of the run.
void MergeLoaderRegFile(const std::string& regPath);

// Merges a registry file as it is, with "regedit -s <file>".
void MergeRegFile(const std::string& regPath);

// Registers a just-copied COM server with "regsvr32 -s <path>" when it exists.
// Prints "Registered <path>" when regsvr32 ended with exit code 0; otherwise
// prints and traces "Failed to register <path>" and records a failure of the run.
void RegisterCopiedServer(const std::string& path);

// After the walk: registers tqconfig.dll ("Registered tqconfig.dll", or "Failed
// to register tqconfig.dll" as above; an empty one, the placeholder of the
// pre-flight check, is no server and is passed over), merges actsafe.reg and, as
// long as COM does not know its ProgID, registers the SOAP header handler.
void FinishInstallFiles();
