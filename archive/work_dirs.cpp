#include "archive/work_dirs.h"

#include <windows.h>
#include <direct.h>
#include <io.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "archive/folder_tree.h"
#include "archive/zip_binding.h"
#include "deploy/text_lines.h"
#include "env/folder_values.h"
#include "env/home_dir.h"
#include "framework/app_framework.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "settings/archive_settings.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

std::string WorkRoot;
unsigned WorkNameCounter = 0;
const char kTemporaryFolderList[] = "tempdirs.lst";

namespace {

// Guards the list of temporary folders.
std::mutex g_noteLock;
// The folders noted in this work root, in upper case.
std::set<std::string> g_notedFolders;
// Whether this run has named why no archive can be read (TraceUnzipCausesOnce).
bool g_unzipCausesTraced = false;

constexpr int32_t kExtractItem = 8;
constexpr size_t kWorkNameBuffer = 32;
// A run notes a few dozen folders; a larger list is none of ours.
constexpr long long kMaxFolderList = 1024 * 1024;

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

UnzipCommand MakeUnzipCommand(const char* archive, const char* destination, int mode,
                              const char* passPhrase) {
  UnzipCommand command;
  std::memset(&command, 0, sizeof(command));
  command.structSize = sizeof(UnzipCommand);
  command.function = kExtractItem;
  command.zipFile = archive;
  command.itemIndex = 0;
  command.destination = destination;
  command.replaceExisting = 1;
  command.createDestination = 1;
  command.restoreTimes = mode == 1 ? 0 : 1;
  command.restoreReadOnly = command.restoreTimes;
  command.makeFolders = 1;
  command.keepArchiveOpen = 1;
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
  if (g_unzipCausesTraced) return;
  g_unzipCausesTraced = true;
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

// The outcome that a last answer of "dunzip" (any but 0) stands for.
UnzipOutcome UnzipOutcomeOfCode(int32_t code) {
  switch (code) {
    case DUNZIP_END: return UnzipOutcome::kUnzipped;
    case DUNZIP_ERR_OPEN: return UnzipOutcome::kArchiveMissing;
    case DUNZIP_ERR_FORMAT:
    case DUNZIP_ERR_CRC:
    case DUNZIP_ERR_DATA: return UnzipOutcome::kDamaged;
    case DUNZIP_ERR_METHOD:
    case DUNZIP_ERR_ENCRYPTION: return UnzipOutcome::kUnsupported;
    case DUNZIP_ERR_PASSWORD: return UnzipOutcome::kWrongPassPhrase;
    case DUNZIP_ERR_UNSAFE_NAME:
    case DUNZIP_ERR_LINK: return UnzipOutcome::kUnsafeMember;
    case DUNZIP_ERR_WRITE:
    case DUNZIP_ERR_DESTINATION:
    case DUNZIP_ERR_EXISTS: return UnzipOutcome::kCouldNotWrite;
    default: return UnzipOutcome::kLibraryError;
  }
}

}  // namespace

UnzipOutcome UnzipArchive(const std::string& archive, const std::string& destination, int mode) {
  TraceUnzipCausesOnce();
  // The library writes each member beside its destination under a "~dz" name first.
  NoteTemporaryFolder(destination);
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
    if (dunzip == nullptr) return UnzipOutcome::kLibraryMissing;
    code = dunzip(&command);
    ++command.itemIndex;
  } while (code == DUNZIP_OK);
  return UnzipOutcomeOfCode(code);
}

UnzipOutcome UnzipReported(const std::string& archive, const std::string& destination, int mode,
                           const char* failedFormat, const char* unzippedFormat) {
  const UnzipOutcome outcome = UnzipArchive(archive, destination, mode);
  if (outcome == UnzipOutcome::kUnzipped) {
    if (unzippedFormat != nullptr) {
      WriteTrace(Format(unzippedFormat, archive.c_str(), destination.c_str()));
    }
    return outcome;
  }
  const std::string failed = Format(failedFormat, archive.c_str(), destination.c_str());
  // An archive the package does not carry is not a failure of the run; one it
  // carries that did not extract is.
  if (PathExists(archive)) {
    TraceRunFailure(failed, "could not unzip " + archive);
  } else {
    WriteTrace(failed);
  }
  return outcome;
}

void CleanupWorkRoot() {
  {
    std::lock_guard<std::mutex> hold(g_noteLock);
    g_notedFolders.clear();
  }
  if (WorkRoot.empty()) return;
  if (PathExists(WorkRoot)) RemoveFolderTree(WorkRoot);
  WorkRoot.clear();
}

void ResetWorkDirs() {
  {
    std::lock_guard<std::mutex> hold(g_noteLock);
    g_notedFolders.clear();
  }
  WorkRoot.clear();
  WorkNameCounter = 0;
  g_unzipCausesTraced = false;
}

namespace {

// The full form of `path` without a trailing backslash (a drive root keeps
// its own); empty when it cannot be formed.
std::string FullFolderPath(const std::string& path) {
  char full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::string();
  std::string folder(full, length);
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsHexDigit(char c) { return isxdigit(static_cast<unsigned char>(c)) != 0; }

bool AllHex(const std::string& text) {
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return !text.empty();
}

// True when `folder` (a full path), or a folder on its way that is longer than
// its first `kept` characters, is a link, or is missing or no folder.
bool LinkOnTheWay(const std::string& folder, size_t kept = 3) {
  size_t next = folder.find('\\', kept > 0 ? kept : 1);
  for (;;) {
    const std::string part = next == std::string::npos ? folder : folder.substr(0, next);
    if (part.size() > kept && GetPathKind(part) != PathKind::kFolder) return true;
    if (next == std::string::npos) return false;
    next = folder.find('\\', next + 1);
  }
}

}  // namespace

void NoteTemporaryFolder(const std::string& folder) {
  const std::string full = FullFolderPath(folder.empty() ? std::string(".") : folder);
  if (full.empty()) return;
  std::lock_guard<std::mutex> hold(g_noteLock);
  const std::string key = ToUpperAscii(full);
  if (g_notedFolders.count(key) != 0 || WorkRoot.empty()) return;
  // What goes with the work root needs no note.
  if (StartsWithNoCase(full + "\\", WorkRoot + "\\")) {
    g_notedFolders.insert(key);
    return;
  }
  ScopedFile list(fopen(JoinPath(WorkRoot, kTemporaryFolderList).c_str(), "ab"));
  if (!list) return;  // noted again at the next temporary file
  const bool written = fprintf(list.get(), "%s\r\n", full.c_str()) > 0;
  if (fclose(list.release()) == 0 && written) g_notedFolders.insert(key);
}

bool IsLeftTemporaryName(const std::string& name, unsigned long processId) {
  const std::string upper = ToUpperAscii(name);
  auto endsWith = [&upper](const char* suffix) {
    const size_t n = strlen(suffix);
    return upper.size() >= n && upper.compare(upper.size() - n, n, suffix) == 0;
  };
  if (upper.size() > 16 && upper.compare(0, 4, "~QEL") == 0 && endsWith(".TMP")) {
    const std::string id = upper.substr(4, 8);
    const std::string counter = upper.substr(12, upper.size() - 16);
    return AllHex(id) && AllHex(counter) && counter.size() <= 8 &&
           strtoul(id.c_str(), nullptr, 16) == processId;
  }
  if (upper.size() == 23 && upper.compare(0, 3, "~DZ") == 0 && endsWith(".TMP")) {
    return AllHex(upper.substr(3, 16));
  }
  return false;
}

namespace {

// Removes, in `folder` itself, the entries that IsLeftTemporaryName takes for
// `processId`'s; `folder` is a full path with no link on its way. The count of
// entries removed. With `wouldRemove`, appends them there instead.
unsigned RemoveLeftTemporaryNames(const std::string& folder, unsigned long processId,
                                  std::vector<std::string>* wouldRemove) {
  std::vector<std::string> left;
  for (FolderWalker walker(folder, "*.*"); walker.State() != WalkState::kEnded; walker.Next()) {
    if (walker.Attributes() & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    if (IsLeftTemporaryName(walker.Name(), processId)) left.push_back(walker.FullPath());
  }
  unsigned removed = 0;
  for (const std::string& path : left) {
    // A link (Wine shows a link to a file as a plain file) is nobody's temporary file.
    const PathKind kind = GetPathKind(path);
    if (wouldRemove != nullptr) {
      if (kind == PathKind::kFile || kind == PathKind::kFolder) wouldRemove->push_back(path);
      continue;
    }
    if (kind == PathKind::kFile && ForceRemoveFile(path)) ++removed;
    if (kind == PathKind::kFolder) {
      RemoveFolderTree(path);
      if (GetPathKind(path) == PathKind::kMissing) ++removed;
    }
  }
  return removed;
}

// `path` is `folder` or lies below it; both in long full form.
bool IsSameOrBelow(const std::string& path, const std::string& folder) {
  if (folder.empty() || !StartsWithNoCase(path, folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '\\' || folder.back() == '\\';
}

// Why a line of an ended run's list names no folder to clean: empty when it
// names one, a full path as NoteTemporaryFolder writes it, of a folder in
// `places`, reached without a link. `*gone` tells a full path at which nothing
// stands any more, which is passed over without a word.
std::string WhyPassedOver(const std::string& line, const TemporaryFolderPlaces& places,
                          bool* gone) {
  *gone = false;
  const std::string full = FullFolderPath(line);
  if (full.empty() || !EqualsNoCase(full, line) || !IsAbsolutePath(line)) {
    return "not a full path";
  }
  if (!PathExists(full)) {
    *gone = true;
    return "gone";
  }
  const std::string folder = LongFullPath(full);
  bool inPlaces = false;
  for (const std::string& tree : places.trees) {
    if (!tree.empty() && IsSameOrBelow(folder, LongFullPath(tree))) inPlaces = true;
  }
  for (const std::string& one : places.folders) {
    if (!one.empty() && EqualsNoCase(folder, LongFullPath(one))) inPlaces = true;
  }
  if (!inPlaces) return "not a folder the installation writes to";
  if (LinkOnTheWay(full)) return "a link or no folder on the way";
  return std::string();
}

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

}  // namespace

void RemoveStaleWorkRoots(const TemporaryFolderPlaces& places,
                          std::vector<std::string>* wouldRemove) {
  if (GetHomeDir().empty()) return;
  const std::string parent = GetHomeDir("\\Temp\\" + ProgramBaseName());
  if (GetPathKind(parent) == PathKind::kMissing) return;
  // A link on the way is a leaf: what it points to is not ours to clean.
  // (HomeDir\Temp and the program's folder in it; the home folder is the
  // installation's own.)
  if (LinkOnTheWay(parent, GetHomeDir().size())) {
    if (wouldRemove == nullptr) {
      WriteTrace("Work folders of earlier runs not removed: a link on the way to " + parent);
    }
    return;
  }
  struct StaleRoot {
    std::string folder;
    DWORD processId;
  };
  std::vector<StaleRoot> stale;
  for (FolderWalker walker(parent); walker.State() != WalkState::kEnded; walker.Next()) {
    DWORD processId = 0;
    if (!WorkRootProcessId(walker.Name(), &processId)) continue;
    // Only a root this run has formed is in use; every other one, whatever
    // process has its id now, was left by a run that ended.
    if (!WorkRoot.empty() && EqualsNoCase(walker.FullPath(), WorkRoot)) continue;
    DWORD attributes = GetFileAttributesA(walker.FullPath().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    stale.push_back({walker.FullPath(), processId});
  }
  // Removing a folder tree moves the current folder; the run's programs (the
  // price-list loader) are looked for in the folder the run was started in.
  char current[MAX_PATH + 1] = {};
  const DWORD currentLength = GetCurrentDirectoryA(sizeof(current), current);
  const bool haveCurrent = currentLength > 0 && currentLength <= MAX_PATH;
  for (const StaleRoot& root : stale) {
    // First what that run left elsewhere: its list stays until the folder goes,
    // so a run killed here does the same again.
    std::vector<std::string> folders;
    ReadTextLines(JoinPath(root.folder, kTemporaryFolderList), folders, kMaxFolderList, nullptr);
    for (const std::string& folder : folders) {
      if (folder.empty()) continue;
      bool gone = false;
      const std::string why = WhyPassedOver(folder, places, &gone);
      if (gone) continue;  // a folder that has gone since holds nothing to remove
      if (!why.empty()) {
        if (wouldRemove == nullptr) {
          WriteTrace(Format("Listed folder of an earlier run passed over, %s: %s", why.c_str(),
                            folder.c_str()));
        }
        continue;
      }
      const unsigned removed = RemoveLeftTemporaryNames(folder, root.processId, wouldRemove);
      if (removed > 0) {
        WriteTrace(Format("Removed %u temporary file(s) of an earlier run in %s", removed,
                          folder.c_str()));
      }
    }
    if (wouldRemove != nullptr) continue;
    RemoveFolderTree(root.folder);
    WriteTrace("Removed work folder of an earlier run: " + root.folder);
  }
  if (wouldRemove != nullptr) {
    for (const StaleRoot& root : stale) wouldRemove->push_back(root.folder);
    return;
  }
  if (haveCurrent && !stale.empty()) SetCurrentDirectoryA(current);
}
