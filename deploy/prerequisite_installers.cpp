#include "deploy/prerequisite_installers.h"

#include <windows.h>
#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <vector>

#include "deploy/text_lines.h"
#include "env/home_dir.h"
#include "framework/command_line.h"
#include "trace/install_trace.h"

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

void Print(const std::string& text) { printf("%s\n", text.c_str()); }

// The console and trace pattern around an external program: the start text
// printed then traced, the program run to its end, the end text traced then
// printed.
void RunBetween(const std::string& start, const std::string& commandLine, const std::string& end) {
  Print(start);
  WriteTrace(start);
  RunCommandAndWait(commandLine);
  WriteTrace(end);
  Print(end);
}

void RunRegedit(const std::string& regPath) {
  RunCommandAndWait("regedit -s " + QuoteCommandArg(regPath));
}

std::string Regsvr32Command(const std::string& path) {
  return "regsvr32 /s " + QuoteCommandArg(path);
}

void RunRegsvr32(const std::string& path) { RunCommandAndWait(Regsvr32Command(path)); }

}  // namespace

void RunMsiInstall(const std::string& packagePath, const MsiTexts& texts) {
  if (!PathExists(packagePath)) {
    Print(texts.missingShown);
    WriteTrace(texts.missingTraced);
    return;
  }
  RunBetween(texts.start, "msiexec /qb! /i " + QuoteCommandArg(packagePath), texts.end);
}

void RunVcRuntimeInstall(const std::string& installerPath) {
  RunBetween("START: VC10 Runtime installation...",
             QuoteCommandArg(installerPath) + " /passive /norestart",
             "END: VC10 Runtime installation.");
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
  Print("Registered " + path);
}

void FinishInstallFiles() {
  const std::string bin = GetHomeDir("\\bin");
  const std::string tqconfig = bin + "\\tqconfig.dll";
  if (PathExists(tqconfig)) {
    RunRegsvr32(tqconfig);
    Print("Registered tqconfig.dll");
  }
  const std::string actsafe = bin + "\\actsafe.reg";
  if (PathExists(actsafe)) {
    RunRegedit(actsafe);
    Print("Made tqconfig.dll 'safe'");
  }
  CLSID handlerClass = {};
  if (SUCCEEDED(CLSIDFromProgID(kSoapHandlerProgId, &handlerClass))) return;
  const std::string handler = bin + "\\" + "kvrsoapheaderhandler.dll";
  if (!PathExists(handler)) return;
  RunBetween("START: KVR SOAP Header Handler installation...",
             Regsvr32Command(handler),
             "END: KVR SOAP Header Handler installation.");
}
