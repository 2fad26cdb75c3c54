#include "deploy/prerequisite_installers.h"

#include <windows.h>
#include <io.h>
#include <objbase.h>

#include <string>

#include "archive/package_contract.h"
#include "deploy/reg_file_rewrite.h"
#include "env/home_dir.h"
#include "framework/command_line.h"
#include "framework/file_io.h"
#include "framework/file_replacement.h"
#include "framework/file_status.h"
#include "framework/paths.h"
#include "framework/program_bounds.h"
#include "framework/run_options.h"
#include "framework/strings.h"
#include "register/com_registration.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/program_runs.h"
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

const wchar_t kSoapHandlerProgId[] = L"KVRSoapHeaderHandler.KVRIHeaderHandler";

// A system program with its bound; one that is not there or could not be
// started is named in the trace and counts as a failure of the run. Its exit
// code is not read (regedit's tells nothing: 0 also when the file is missing).
void RunNeededSystemProgram(const std::string& fileName, const std::string& arguments,
                            unsigned long boundMs) {
  std::string line;
  if (!RunBoundedSystemProgram(fileName, arguments, boundMs, &line).started) {
    ReportNotStarted(line);
  }
}

// The ANSI code page's text in UTF-16, for UTF-16 registry files.
std::u16string Utf16FromAnsi(const std::string& text) {
  if (text.empty()) return std::u16string();
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  if (length <= 0) return std::u16string();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return std::u16string(wide.begin(), wide.end());
}

void RunRegedit(const std::string& regPath) {
  RunNeededSystemProgram("regedit.exe", RegeditArguments(regPath), kRegistryMergeBoundMs);
}

void RunNeededRegsvr32(const std::string& path) {
  std::string line;
  if (!RunRegsvr32(path, ServerAction::kRegister, &line).started) ReportNotStarted(line);
}

// A file of no bytes: the placeholder the pre-flight check may leave, no server.
bool IsEmptyFile(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  return GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
         !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.nFileSizeHigh == 0 &&
         data.nFileSizeLow == 0;
}

// Registers a server the step copied. "Registered <shown>" only when regsvr32
// ended with exit code 0; otherwise "Failed to register <shown>" on the console
// and in the trace, and a failure of the run.
void RegisterAndReport(const std::string& path, const std::string& shown) {
  if (RegistrationDone(RunRegsvr32(path, ServerAction::kRegister))) {
    ConsoleLine("Registered " + shown);
    return;
  }
  ConsoleRunFailure("Failed to register " + shown, "could not register " + path);
}

}  // namespace

void RunMsiInstall(const std::string& packagePath, const MsiTexts& texts) {
  if (!PathExists(packagePath)) {
    ConsoleLine(texts.missingShown);
    WriteTrace(texts.missingTraced);
    return;
  }
  RunReported(texts.start, [&] {
    std::string line;
    const ProcessResult result = RunBoundedSystemProgram(
        "msiexec.exe", MsiInstallArguments(packagePath), kMsiInstallBoundMs, &line);
    if (!ReportProgramAnswer(line, result, ExitCodes::kWindowsInstaller)) {
      ConsoleLine(texts.missingShown);
      WriteTrace(texts.missingTraced);
    }
  }, texts.end);
}

std::string MsiInstallArguments(const std::string& packagePath) {
  // A quiet run shows no window, also not the installer's progress. Without a
  // user interface Windows Installer would restart the machine by itself where
  // a package asks for it: /norestart leaves that to the administrator, who
  // learns of it from the exit code. The basic interface of a normal run asks
  // the user first.
  const std::string ui = CurrentRunOptions().quiet ? "/qn /norestart" : "/qb!";
  return ui + " /i " + QuoteCommandArg(packagePath);
}

std::string RegeditArguments(const std::string& regPath) { return "-s " + QuoteCommandArg(regPath); }

void RunVcRuntimeInstall(const std::string& installerPath) {
  RunReported("START: VC10 Runtime installation...", [&] {
    // The installer is the package's own file, started by its full path.
    const std::string line = VcRuntimeCommandLine(installerPath);
    ReportProgramAnswer(line, RunBoundedProgram(installerPath, line, kVcRuntimeInstallBoundMs),
                        ExitCodes::kRuntimeInstaller);
  }, "END: VC10 Runtime installation.");
}

std::string VcRuntimeCommandLine(const std::string& installerPath) {
  // In a quiet run without its progress window.
  return QuoteCommandArg(installerPath) +
         (CurrentRunOptions().quiet ? " /q /norestart" : " /passive /norestart");
}

void MergeLoaderRegFile(const std::string& regPath) {
  RewriteLoaderRegFile(regPath);
  RunRegedit(regPath);
}

void RewriteLoaderRegFile(const std::string& regPath) {
  std::string bytes;
  if (ReadWholeFile(regPath, &bytes, WhileRead::kNoWriters)) {
    const std::string binDir = GetHomeDir("\\bin");
    const LoaderFolder folder = {binDir, Utf16FromAnsi(binDir)};
    std::string rewritten;
    RegFileForm form = RegFileForm::kUnknown;
    if (RewriteRegFileLoaderLines(bytes, folder, &rewritten, &form)) {
      if (ReplaceFileBytes(regPath, rewritten) != Replacement::kDone) {
        TraceRunFailure(
            Format("Registry file not rewritten, could not write: %s", regPath.c_str()),
            "could not rewrite " + regPath);
      }
    } else if (form == RegFileForm::kUnknown) {
      WriteTrace(Format("Registry file not rewritten, unknown form: %s", regPath.c_str()));
    }
  }
}

void MergeRegFile(const std::string& regPath) { RunRegedit(regPath); }

void RegisterCopiedServer(const std::string& path) {
  if (!PathExists(path)) return;
  RegisterAndReport(path, path);
}

void FinishInstallFiles() {
  const std::string bin = GetHomeDir("\\bin");
  // Without a home folder there is no bin folder to look in: never the current
  // folder, nor the root of the current drive.
  if (bin.empty()) return;
  const std::string tqconfig = JoinPath(bin, kConfigServerFile);
  if (PathExists(tqconfig) && !IsEmptyFile(tqconfig)) RegisterAndReport(tqconfig, kConfigServerFile);
  const std::string actsafe = JoinPath(bin, kSafeMarkRegFile);
  if (PathExists(actsafe)) {
    RunRegedit(actsafe);
    ConsoleLine("Made tqconfig.dll 'safe'");
  }
  CLSID handlerClass = {};
  if (SUCCEEDED(CLSIDFromProgID(kSoapHandlerProgId, &handlerClass))) return;
  const std::string handler = JoinPath(bin, kSoapHandlerFile);
  if (!PathExists(handler)) return;
  RunReported("START: KVR SOAP Header Handler installation...",
              [&] { RunNeededRegsvr32(handler); },
              "END: KVR SOAP Header Handler installation.");
}
