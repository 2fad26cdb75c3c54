#include "archive/work_dirs.h"

#include <windows.h>
#include <direct.h>
#include <io.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "archive/folder_tree.h"
#include "archive/zip_binding.h"
#include "env/home_dir.h"
#include "framework/app_framework.h"
#include "framework/folder_walker.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "settings/archive_settings.h"
#include "trace/install_trace.h"

std::string WorkRoot;
unsigned WorkNameCounter = 0;

namespace {

constexpr int32_t kExtractItem = 8;
constexpr size_t kWorkNameBuffer = 32;

bool Exists(const std::string& path) { return _access(path.c_str(), 0) == 0; }

std::string WorkName(const std::string& prefix, unsigned counter) {
  char name[kWorkNameBuffer] = {};
  int width = 8 - static_cast<int>(prefix.size());
  snprintf(name, sizeof(name), "\\%s%0*x.tmp", prefix.c_str(), width < 0 ? 0 : width, counter);
  return name;
}

}  // namespace

std::string MakeWorkDir(const std::string& prefix) {
  // Without a home folder there is no work root: never one below the root of
  // the current drive.
  if (WorkRoot.empty() && GetHomeDir().empty()) return std::string();
  if (WorkRoot.empty()) {
    WorkRoot = Format("%s\\%s\\%08lx", GetHomeDir("\\Temp").c_str(), ProgramBaseName().c_str(),
                      static_cast<unsigned long>(GetCurrentProcessId()));
    MakeDirPath(WorkRoot);
  }
  if (!Exists(WorkRoot)) MakeDirPath(WorkRoot);
  std::string candidate = WorkRoot + WorkName(prefix, ++WorkNameCounter);
  while (Exists(candidate)) candidate = WorkRoot + WorkName(prefix, ++WorkNameCounter);
  return candidate;
}

int MakeDirPath(const std::string& path) {
  if (path.size() == 2 && path[1] == ':') return 0;
  if (Exists(path)) {
    struct _stat status;
    if (_stat(path.c_str(), &status) != 0) return -1;
    if (status.st_mode & _S_IFDIR) return 0;
  }
  size_t slash = path.rfind('\\');
  if (slash != std::string::npos) MakeDirPath(path.substr(0, slash));
  return _mkdir(path.c_str()) == 0 ? 0 : -1;
}

UnzipCommand MakeUnzipCommand(const char* archive, const char* destination, int mode,
                              const char* passPhrase) {
  UnzipCommand command;
  std::memset(&command, 0, sizeof(command));
  command.structSize = sizeof(UnzipCommand);
  command.function = kExtractItem;
  command.zipFile = archive;
  command.itemIndex = 0;
  command.destination = destination;
  command.option36 = 1;
  command.option40 = 1;
  command.modeOption48 = mode == 1 ? 0 : 1;
  command.modeOption52 = command.modeOption48;
  command.option56 = 1;
  command.option108 = 1;
  // Archives without encryption need no pass phrase: without a setting the
  // flag stays 0 and no pointer is passed.
  if (passPhrase != nullptr && *passPhrase != '\0') {
    command.passPhraseFlag = 1;
    command.passPhrase = passPhrase;
  }
  return command;
}

namespace {

// Names, once per run, why no archive can be read as it should: the unzip
// library or its entry point missing, or the archive settings not readable.
// The pass phrase itself is never written.
void TraceUnzipCausesOnce() {
  static bool traced = false;
  if (traced) return;
  traced = true;
  const ZipLibrary& library = DunzipLibrary();
  if (library.module == nullptr) {
    WriteTrace(Format("Unzip library not loaded: %s", library.fileName));
  } else if (DunzipEntryPoint() == nullptr) {
    WriteTrace(Format("Unzip library has no dunzip function: %s", library.fileName));
  }
  if (ArchivePassPhrase().empty()) {
    WriteTrace("Archive settings not readable: " + ArchiveSettingsPath());
  }
}

}  // namespace

bool UnzipArchive(const std::string& archive, const std::string& destination, int mode,
                  bool assumeSuccess) {
  TraceUnzipCausesOnce();
  // Private copies of the two paths for the duration of the calls.
  std::vector<char> archiveText(archive.c_str(), archive.c_str() + archive.size() + 1);
  std::vector<char> destinationText(destination.c_str(),
                                    destination.c_str() + destination.size() + 1);
  const std::string& passPhrase = ArchivePassPhrase();
  UnzipCommand command =
      MakeUnzipCommand(archiveText.data(), destinationText.data(), mode, passPhrase.c_str());
  int32_t code;
  do {
    DunzipFunction dunzip = DunzipEntryPoint();
    code = dunzip != nullptr ? dunzip(&command) : -1;
    ++command.itemIndex;
  } while (code == DUNZIP_OK);
  return assumeSuccess || code == DUNZIP_END;
}

void CleanupWorkRoot() {
  if (WorkRoot.empty()) return;
  if (Exists(WorkRoot)) RemoveFolderTree(WorkRoot);
  WorkRoot.clear();
}

namespace {

// The process id a work root's name stands for; false for any other name.
bool WorkRootProcessId(const std::string& name, DWORD* processId) {
  if (name.size() != 8) return false;
  DWORD id = 0;
  for (char c : name) {
    int digit = isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                ? c - 'A' + 10
                                                        : -1;
    if (digit < 0) return false;
    id = id * 16 + static_cast<DWORD>(digit);
  }
  *processId = id;
  return true;
}

bool ProcessIsRunning(DWORD processId) {
  ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

void RemoveStaleWorkRoots() {
  if (GetHomeDir().empty()) return;
  const std::string parent = GetHomeDir("\\Temp\\" + ProgramBaseName());
  std::vector<std::string> stale;
  for (FolderWalker walker(parent); walker.State() != WalkState::kEnded; walker.Next()) {
    DWORD processId = 0;
    if (!WorkRootProcessId(walker.Name(), &processId)) continue;
    if (processId == GetCurrentProcessId() || ProcessIsRunning(processId)) continue;
    DWORD attributes = GetFileAttributesA(walker.FullPath().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    stale.push_back(walker.FullPath());
  }
  // Removing a folder tree moves the current folder; the run's programs (the
  // price-list loader) are looked for in the folder the run was started in.
  char current[MAX_PATH + 1] = {};
  const DWORD currentLength = GetCurrentDirectoryA(sizeof(current), current);
  const bool haveCurrent = currentLength > 0 && currentLength <= MAX_PATH;
  for (const std::string& folder : stale) {
    RemoveFolderTree(folder);
    WriteTrace("Removed work folder of an earlier run: " + folder);
  }
  if (haveCurrent && !stale.empty()) SetCurrentDirectoryA(current);
}
