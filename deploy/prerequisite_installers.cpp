#include "deploy/prerequisite_installers.h"

#include <windows.h>
#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <vector>

#include "deploy/text_lines.h"
#include "env/home_dir.h"
#include "framework/command_line.h"
#include "register/com_registration.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

const MsiTexts kMsxmlTexts = {
    "Could not install MSXML component.",
    "Could not install MSXML component.",
    "START: MSXML installation...",
    "END: MSXML installation.",
};

const MsiTexts kSoapTexts = {
    "Could not install MSSOAP component.",
    "Coutd not install MSSOAP component.",
    "START: SOAP installation...",
    "END: SOAP installation.",
};

namespace {

const char kLoaderName[] = "qeldownload.exe";
const wchar_t kSoapHandlerProgId[] = L"KVRSoapHeaderHandler.KVRIHeaderHandler";

bool PathExists(const std::string& path) { return _access(path.c_str(), 0) == 0; }

// Runs a program and records a failure of the run when it could not be started.
void RecordIfNotStarted(const std::string& what, bool started) {
  if (!started) RecordRunFailure("could not start " + what);
}

void RunRegedit(const std::string& regPath) {
  RecordIfNotStarted("regedit for " + regPath,
                     RunSystemProgram("regedit.exe", "-s " + QuoteCommandArg(regPath)));
}

void RunRegsvr32(const std::string& path) {
  RecordIfNotStarted("regsvr32 for " + path,
                     RunRegsvr32(path, ServerAction::kRegister).started);
}

}  // namespace

void RunMsiInstall(const std::string& packagePath, const MsiTexts& texts) {
  if (!PathExists(packagePath)) {
    ConsoleLine(texts.missingShown);
    WriteTrace(texts.missingTraced);
    return;
  }
  RunReported(texts.start, [&] {
    RecordIfNotStarted("msiexec for " + packagePath,
                RunSystemProgram("msiexec.exe", "/qb! /i " + QuoteCommandArg(packagePath)));
  }, texts.end);
}

void RunVcRuntimeInstall(const std::string& installerPath) {
  RunReported("START: VC10 Runtime installation...", [&] {
    // The installer is the package's own file, started by its full path.
    std::string line = QuoteCommandArg(installerPath) + " /passive /norestart";
    RecordIfNotStarted(installerPath, RunProcess(installerPath, line, ProcessWait::kUntilEnd).started);
  }, "END: VC10 Runtime installation.");
}

std::string RewriteLoaderLine(const std::string& line, const std::string& binDir) {
  size_t loader = line.find(kLoaderName);
  size_t equals = line.rfind('=');
  if (loader == std::string::npos || equals == std::string::npos) return line;
  return line.substr(0, equals + 1) + " " + binDir + "\\" + line.substr(loader);
}

void MergeLoaderRegFile(const std::string& regPath) {
  std::vector<std::string> lines;
  if (ReadTextLines(regPath, lines) > 0) {
    const std::string binDir = GetHomeDir("\\bin");
    for (std::string& line : lines) line = RewriteLoaderLine(line, binDir);
    WriteTextLines(lines, regPath, false);
  }
  RunRegedit(regPath);
}

void MergeRegFile(const std::string& regPath) { RunRegedit(regPath); }

void RegisterCopiedServer(const std::string& path) {
  if (!PathExists(path)) return;
  RunRegsvr32(path);
  ConsoleLine("Registered " + path);
}

void FinishInstallFiles() {
  const std::string bin = GetHomeDir("\\bin");
  const std::string tqconfig = bin + "\\tqconfig.dll";
  if (PathExists(tqconfig)) {
    RunRegsvr32(tqconfig);
    ConsoleLine("Registered tqconfig.dll");
  }
  const std::string actsafe = bin + "\\actsafe.reg";
  if (PathExists(actsafe)) {
    RunRegedit(actsafe);
    ConsoleLine("Made tqconfig.dll 'safe'");
  }
  CLSID handlerClass = {};
  if (SUCCEEDED(CLSIDFromProgID(kSoapHandlerProgId, &handlerClass))) return;
  const std::string handler = bin + "\\" + "kvrsoapheaderhandler.dll";
  if (!PathExists(handler)) return;
  RunReported("START: KVR SOAP Header Handler installation...", [&] { RunRegsvr32(handler); },
              "END: KVR SOAP Header Handler installation.");
}
