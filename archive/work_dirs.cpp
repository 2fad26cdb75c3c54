#include "archive/work_dirs.h"

#include <windows.h>
#include <direct.h>
#include <sys/stat.h>

#include <cstdio>

#include "archive/folder_tree.h"
#include "archive/unzip.h"
#include "env/home_dir.h"
#include "framework/app_framework.h"
#include "framework/file_status.h"
#include "framework/paths.h"
#include "framework/strings.h"
#include "framework/temp_names.h"

std::string WorkRoot;
unsigned WorkNameCounter = 0;
const char kTemporaryFolderList[] = "tempdirs.lst";

namespace {

constexpr size_t kWorkNameBuffer = 32;

std::string WorkName(const std::string& prefix, unsigned counter) {
  char name[kWorkNameBuffer] = {};
  int width = 8 - static_cast<int>(prefix.size());
  snprintf(name, sizeof(name), "\\%s%0*x.tmp", prefix.c_str(), width < 0 ? 0 : width, counter);
  return name;
}

}  // namespace

void UseWorkRoot(const std::string& root) {
  WorkRoot = root;
  SetTemporaryFolderList(root, root.empty() ? std::string() : JoinPath(root, kTemporaryFolderList));
}

std::string MakeWorkDir(const std::string& prefix) {
  // Without a home folder there is no work root: never one below the root of
  // the current drive.
  if (WorkRoot.empty() && GetHomeDir().empty()) return std::string();
  if (WorkRoot.empty()) {
    UseWorkRoot(Format("%s\\%s\\%08lx", GetHomeDir("\\Temp").c_str(), ProgramBaseName().c_str(),
                       static_cast<unsigned long>(GetCurrentProcessId())));
    MakeDirPath(WorkRoot);
  }
  if (!PathExists(WorkRoot)) MakeDirPath(WorkRoot);
  std::string candidate = WorkRoot + WorkName(prefix, ++WorkNameCounter);
  while (PathExists(candidate)) candidate = WorkRoot + WorkName(prefix, ++WorkNameCounter);
  return candidate;
}

int MakeDirPath(const std::string& path) {
  if (path.size() == 2 && path[1] == ':') return 0;
  if (PathExists(path)) {
    struct _stat status;
    if (_stat(path.c_str(), &status) != 0) return -1;
    if (status.st_mode & _S_IFDIR) return 0;
  }
  size_t slash = path.rfind('\\');
  if (slash != std::string::npos) MakeDirPath(path.substr(0, slash));
  return _mkdir(path.c_str()) == 0 ? 0 : -1;
}

void CleanupWorkRoot() {
  const std::string root = WorkRoot;
  UseWorkRoot(std::string());
  if (root.empty()) return;
  if (PathExists(root)) RemoveFolderTree(root);
}

void ResetWorkDirs() {
  UseWorkRoot(std::string());
  WorkNameCounter = 0;
  ResetUnzipCauses();
}
