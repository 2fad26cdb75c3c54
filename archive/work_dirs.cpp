#include "archive/work_dirs.h"

#include <windows.h>
#include <direct.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "archive/folder_tree.h"
#include "archive/zip_binding.h"
#include "env/home_dir.h"
#include "framework/app_framework.h"
#include "framework/strings.h"
#include "settings/archive_settings.h"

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

bool UnzipArchive(const std::string& archive, const std::string& destination, int mode,
                  bool assumeSuccess) {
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
