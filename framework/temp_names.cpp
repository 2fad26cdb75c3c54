#include "framework/temp_names.h"

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "framework/paths.h"
#include "framework/scoped_resource.h"
#include "framework/strings.h"
#include "ziplib/zip_names.h"

namespace {

// Raised for every temporary name this process forms.
std::atomic<unsigned> g_tempNameCounter(0);

// Guards the list and the folders noted in it.
std::mutex g_noteLock;
std::string g_workRoot;
std::string g_listFile;
// The folders noted in this work root's list, in upper case.
std::set<std::string> g_notedFolders;

bool AllHex(const std::string& text) {
  for (char c : text) {
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return !text.empty();
}

}  // namespace

std::string TempNameBeside(const std::string& path) {
  std::string folder = ParentFolder(path);
  if (!folder.empty() && folder.back() != ':' && folder.back() != '\\' && folder.back() != '/') {
    folder += '\\';
  }
  return folder + Format("~qel%08lx%x.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                         ++g_tempNameCounter);
}

bool IsLeftTemporaryName(const std::string& name, unsigned long processId) {
  const std::string upper = ToUpperAscii(name);
  if (upper.size() > 16 && StartsWith(upper, "~QEL") && EndsWith(upper, ".TMP")) {
    const std::string id = upper.substr(4, 8);
    const std::string counter = upper.substr(12, upper.size() - 16);
    return AllHex(id) && AllHex(counter) && counter.size() <= 8 &&
           strtoul(id.c_str(), nullptr, 16) == processId;
  }
  return zipIsTemporaryName(name);
}

void SetTemporaryFolderList(const std::string& workRoot, const std::string& listFile) {
  std::lock_guard<std::mutex> hold(g_noteLock);
  if (!EqualsNoCase(workRoot, g_workRoot) || workRoot.empty()) g_notedFolders.clear();
  g_workRoot = workRoot;
  g_listFile = workRoot.empty() ? std::string() : listFile;
}

void NoteTemporaryFolder(const std::string& folder) {
  const std::string full = FullFolderPath(folder.empty() ? std::string(".") : folder);
  if (full.empty()) return;
  std::lock_guard<std::mutex> hold(g_noteLock);
  const std::string key = ToUpperAscii(full);
  if (g_notedFolders.count(key) != 0 || g_listFile.empty()) return;
  // What goes with the work root needs no note.
  if (StartsWithNoCase(full + "\\", g_workRoot + "\\")) {
    g_notedFolders.insert(key);
    return;
  }
  ScopedFile list(fopen(g_listFile.c_str(), "ab"));
  if (!list) return;  // noted again at the next temporary file
  const bool written = fprintf(list.get(), "%s\r\n", full.c_str()) > 0;
  if (CloseFile(list) && written) g_notedFolders.insert(key);
}
