/*
 * Lays out a main installation and an upgrade package, starts the packaged program as a child
 * process and gathers what it prints, shows and leaves behind. The public run functions differ in
 * command line, folder, token or callback and meet in RunPackageProgram, which owns the pipes,
 * reader threads, box watcher and waiting. The package folder lives in g_packageDir: LayOutPackage
 * sets it, the run and trace functions read it, and Reset puts it back. So the layout has to come
 * before a run, Reset belongs between scenarios, and two scenarios cannot overlap in one process.
 */
#include "tests/support/scenario.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "archive/package_contract.h"
#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "settings/user_settings.h"
#include "tests/support/test_env.h"

namespace scenario {

const char kHomeLong[] = "C:\\Qel Apps\\Qel Configurator Home";
const char kPackageDir[] = "C:\\Upgrade Kit";
const char kDefaultCurrentDir[] = "C:\\";
const char kAppKey[] = "Software\\QelConfigurator\\CfgApp\\Application";
const char kRuntimeLibraries[7][16] = {"msvcrt40.dll", "msvcp50.dll", "msvcp60.dll", "mfc42.dll",
                                       "msvbvm50.dll", "msvbvm60.dll", "msjet40.dll"};

std::vector<std::string> PackageArchiveNames() {
  std::vector<std::string> names;
  for (const PackageArchive& archive : ::kPackageArchives) names.push_back(archive.fileName);
  return names;
}

namespace {

std::string g_packageDir = kPackageDir;

std::string SystemDir() {
  char dir[MAX_PATH] = {};
  GetSystemDirectoryA(dir, MAX_PATH);
  return dir;
}

// Asks for the length first and converts in a second call. The byte count is passed instead of -1,
// so no terminating null ends up inside the string; an empty text returns early because the call
// refuses a length of zero.
std::wstring WideFromAnsi(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

// Runs on a thread for one pipe and ends when the last write handle is closed, which makes
// ReadFile fail. `out` belongs to that thread until it is joined.
void ReadAll(HANDLE pipe, std::string* out) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) out->append(buffer, got);
}

// This process's environment block with `folder` put first on PATH.
std::string EnvironmentWithPathFirst(const std::string& folder) {
  // The block is a row of NAME=value strings with a null after each and one more null at the end,
  // hence the explicit '\0' characters.
  std::string block;
  bool hadPath = false;
  char* strings = GetEnvironmentStringsA();
  for (const char* entry = strings; *entry; entry += strlen(entry) + 1) {
    std::string variable = entry;
    // Compared without case because Windows often spells it Path. With `folder` C:\Tools,
    // Path=C:\Windows becomes PATH=C:\Tools;C:\Windows; 5 is the length of PATH=.
    if (_strnicmp(entry, "PATH=", 5) == 0) {
      variable = "PATH=" + folder + ";" + variable.substr(5);
      hadPath = true;
    }
    block += variable + '\0';
  }
  FreeEnvironmentStringsA(strings);
  if (!hadPath) block += "PATH=" + folder + '\0';
  return block + '\0';
}

}  // namespace

std::vector<std::string> RunResult::BoxTexts() const {
  std::vector<std::string> texts;
  for (const SeenBox& box : boxes) texts.push_back(box.text);
  return texts;
}

void Reset() {
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator");
  RegDeleteKeyTree(HKEY_CURRENT_USER, "Software\\QelConfigurator");
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kUserSettingsComponentKey);
  RemovePath("C:\\Qel Apps");
  // The folder in use goes first, while g_packageDir still names it; the default folder is removed
  // as well, for a scenario that had moved the package elsewhere.
  RemovePath(g_packageDir);
  RemovePath(kPackageDir);
  RemovePath("C:\\UpgradeKit");
  RemovePath("c:\\temp");
  RemovePath("C:\\Trilogy");
  g_packageDir = kPackageDir;
  for (const char* library : kRuntimeLibraries) {
    std::string path = SystemDir() + "\\" + library;
    if (!FileExists(path)) WriteFileBytes(path, "runtime library placeholder");
  }
}

void LayOutMainInstallation(const InstallOptions& options) {
  MakeFolders(kHomeLong);
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "home_path", kHomeLong);
  RegSetString(HKEY_LOCAL_MACHINE, kAppKey, "Server", options.server);
  std::string home = kHomeLong;
  if (options.withBin) MakeFolders(home + "\\bin");
  if (options.withBin && options.withTqconfig) WriteFileBytes(home + "\\bin\\Tqconfig.dll", "");
  if (options.withDebug) MakeFolders(home + "\\debug");
  if (options.withInstallFolder) MakeFolders(home + "\\install");
  if (options.withTrilogyFolders) {
    for (const char* folder : {"Lib", "SCBackbone", "SCFormServer", "SCDiagramServer", "engsvr"}) {
      MakeFolders(std::string("C:\\Trilogy\\") + folder);
    }
  }
}

std::string HomeDir() {
  char shortPath[MAX_PATH] = {};
  // The folder must exist: otherwise the call fails and the zeroed buffer gives an empty string.
  GetShortPathNameA(kHomeLong, shortPath, MAX_PATH);
  return shortPath;
}

std::string HomePath(const std::string& sub) { return std::string(kHomeLong) + "\\" + sub; }

void LayOutPackage(const std::string& folder, bool withTag) {
  // An empty `folder` keeps the folder already in use, which is kPackageDir after Reset.
  if (!folder.empty()) g_packageDir = folder;
  MakeFolders(g_packageDir);
  for (const char* file : {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL"}) {
    std::string source = BinDir() + "\\" + file;
    if (FileExists(source)) CopyFileA(source.c_str(), PackagePath(file).c_str(), FALSE);
  }
  std::string settings = FixtureDir() + "\\qel_inst.dat";
  if (FileExists(settings)) CopyFileA(settings.c_str(), PackagePath("qel_inst.dat").c_str(), FALSE);
  if (withTag) WriteFileBytes(PackagePath("package.tag"), "I|cfgapp.zip=5.2.0\r\n");
}

std::string PackageFolder() { return g_packageDir; }
std::string PackagePath(const std::string& name) { return g_packageDir + "\\" + name; }

void AddPackageFile(const std::string& fixture, const std::string& name) {
  std::string source = FixtureDir() + "\\" + fixture;
  // register\failing.dll gives failing.dll; without a backslash, npos + 1 wraps to 0 and the whole
  // name is kept.
  std::string target = name.empty() ? fixture.substr(fixture.find_last_of('\\') + 1) : name;
  CopyFileA(source.c_str(), PackagePath(target).c_str(), FALSE);
}

void RemoveRuntimeLibrary(const std::string& name) {
  std::string path = SystemDir() + "\\" + name;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
}

namespace {

// Runs the package's qel_inst.exe, with the primary `token` when one is
// given; with `killWhen`, the run is ended (TerminateProcess) as soon as
// `killWhen` answers true, which it is asked every few milliseconds.
RunResult RunPackageProgram(const std::wstring& commandLine, const std::string& currentDir,
                            const std::string& pathFirst,
                            const std::function<bool()>& killWhen, HANDLE token = nullptr,
                            const std::function<void(DWORD)>& beforeStart = nullptr,
                            const std::wstring& programToStart = std::wstring()) {
  // Returned as it stands when the process cannot be started: exit code 0xFFFFFFFF, no output and
  // no boxes.
  RunResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  ScopedHandle outRead, outWrite, errRead, errWrite;
  CreatePipe(outRead.receive(), outWrite.receive(), &inherit, 0);
  CreatePipe(errRead.receive(), errWrite.receive(), &inherit, 0);
  SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite.get();
  startup.hStdError = errWrite.get();
  // CreateProcessW may write into its command line, so it gets a mutable copy with its own
  // terminating null.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  PROCESS_INFORMATION info = {};
  // The program is passed by path, apart from the command line, so an unquoted or bare first
  // argument changes what the child reads and not which file starts.
  const std::wstring program =
      programToStart.empty() ? WideFromAnsi(PackagePath("qel_inst.exe")) : programToStart;
  const std::wstring folderW = WideFromAnsi(currentDir.empty() ? std::string(kDefaultCurrentDir) : currentDir);
  // Never the test's own current folder: under Wine that is on Z:, the build
  // machine's root, where a run that falls back to the current drive writes.
  std::string environment = pathFirst.empty() ? std::string() : EnvironmentWithPathFirst(pathFirst);
  char* block = environment.empty() ? nullptr : &environment[0];
  // Started suspended so that the watcher, the readers and `beforeStart` are in place before the
  // program can print or show a box.
  BOOL started =
      token ? CreateProcessAsUserW(token, program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                   CREATE_SUSPENDED, block, folderW.c_str(), &startup, &info)
            : CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                             CREATE_SUSPENDED, block, folderW.c_str(), &startup, &info);
  // This process has to drop its copies of the write ends, or the readers would wait for an end
  // that never comes and the joins below would hang.
  outWrite.reset();
  errWrite.reset();
  if (!started) return result;
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  BoxWatcher watcher(info.dwProcessId);
  // One thread for each pipe: read in turn, a full pipe could block the child while the other was
  // being read.
  std::thread outReader(ReadAll, outRead.get(), &result.out);
  std::thread errReader(ReadAll, errRead.get(), &result.err);
  if (beforeStart) beforeStart(info.dwProcessId);
  ResumeThread(thread.get());
  if (killWhen) {
    // Four minutes at most. The 2 ms wait is also the polling pause, and `killed` stays false when
    // the program ends by itself first.
    const ULONGLONG until = GetTickCount64() + 240000;
    while (WaitForSingleObject(process.get(), 2) == WAIT_TIMEOUT && GetTickCount64() < until) {
      if (killWhen()) {
        result.killed = TerminateProcess(process.get(), kKilledExitCode) != 0;
        WaitForSingleObject(process.get(), 30000);
        break;
      }
    }
  } else {
    WaitForSingleObject(process.get(), 240000);
  }
  // The joins return once the write ends are closed, also those that a program started by the
  // child may have inherited; after them `out` and `err` are complete.
  outReader.join();
  errReader.join();
  watcher.Stop();
  GetExitCodeProcess(process.get(), &result.exitCode);
  result.boxes = watcher.Boxes();
  return result;
}

}  // namespace

RunResult RunCommandLine(const std::string& commandLine, const std::string& currentDir,
                         const std::string& pathFirst) {
  // The null `killWhen` becomes an empty function, which selects the plain wait.
  return RunPackageProgram(WideFromAnsi(commandLine), currentDir, pathFirst, nullptr);
}

RunResult RunWideCommandLine(const std::wstring& commandLine, const std::string& currentDir) {
  return RunPackageProgram(commandLine, currentDir, std::string(), nullptr);
}

RunResult RunWideProgram(const std::wstring& program, const std::wstring& commandLine,
                         const std::string& currentDir) {
  return RunPackageProgram(commandLine, currentDir, std::string(), nullptr, nullptr, nullptr, program);
}

RunResult RunAsUser(HANDLE token) {
  return RunPackageProgram(WideFromAnsi(QuoteCommandArg(PackagePath("qel_inst.exe"))), std::string(),
                           std::string(), nullptr, token);
}

RunResult RunAndKillWhen(const std::function<bool()>& killWhen, const std::string& currentDir,
                         const std::string& arguments) {
  std::string line = QuoteCommandArg(PackagePath("qel_inst.exe"));
  if (!arguments.empty()) line += " " + arguments;
  return RunPackageProgram(WideFromAnsi(line), currentDir, std::string(), killWhen);
}

RunResult RunKnowingProcessId(const std::string& currentDir,
                              const std::function<void(DWORD)>& beforeStart) {
  return RunPackageProgram(WideFromAnsi(QuoteCommandArg(PackagePath("qel_inst.exe"))), currentDir,
                           std::string(), nullptr, nullptr, beforeStart);
}

RunResult Run(Launch launch) {
  std::string program = PackagePath("qel_inst.exe");
  switch (launch) {
    case Launch::Quoted: return RunCommandLine(QuoteCommandArg(program), "");
    // An argument the program takes, and one that changes nothing here: the run
    // stores the model that the dialog's OK would store.
    case Launch::QuotedWithArg: return RunCommandLine(QuoteCommandArg(program) + " /pricingmodel:1", "");
    // Unquoted, a path with a blank would be split there, so the package should first be laid out
    // in a folder without one.
    case Launch::Unquoted: return RunCommandLine(program, "");
    case Launch::BareName: return RunCommandLine("qel_inst.exe", g_packageDir);
  }
  return RunResult();
}

std::string TraceBytes() { return ReadFileBytes(PackagePath("qel_inst.trc")); }

std::vector<std::string> TraceEntries() { return SplitTraceEntries(TraceBytes()); }

bool TraceHas(const std::string& entry) {
  // Compares whole entries; a part of one does not match.
  std::vector<std::string> entries = TraceEntries();
  return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

std::string ProfileString(const std::string& section, const std::string& entry) {
  return RegGetString(HKEY_CURRENT_USER, "Software\\QelConfigurator\\CfgApp\\" + section, entry);
}

}  // namespace scenario
