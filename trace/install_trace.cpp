#include "trace/install_trace.h"

#include <windows.h>

#include <cstdio>

#include "env/package_paths.h"
#include "framework/scoped_handles.h"

namespace {

bool g_started = false;
bool g_fileWritten = true;

// The copy (/log) and how far it got.
std::string g_copyPath;
bool g_copyBegun = false;      // an entry has emptied it since it was set
bool g_copyChecked = false;    // whether it is the trace file itself is known
bool g_copyIsTrace = false;
unsigned g_copyLost = 0;

// Both paths name one existing file (one volume, one file index), whatever
// names they use for it.
bool SameExistingFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const std::string* paths[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    ScopedHandle file(CreateFileA(paths[i]->c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file || !GetFileInformationByHandle(file.get(), &info[i])) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

bool WriteEntry(const std::string& path, const std::string& text, bool reset) {
  ScopedFile file(fopen(path.c_str(), reset ? "w" : "a"));
  if (!file) return false;
  bool written = fputs(text.c_str(), file.get()) >= 0;
  written = fputs("\n------------------------\n", file.get()) >= 0 && written;
  return CloseFile(file) && written;
}

void WriteCopyEntry(const std::string& text, bool reset, bool traceWritten) {
  if (g_copyPath.empty()) return;
  // Asked once the trace file exists; until then the copy cannot be it.
  if (!g_copyChecked && traceWritten) {
    g_copyIsTrace = SameExistingFile(g_copyPath, TracePath());
    g_copyChecked = true;
  }
  if (g_copyIsTrace) return;
  if (WriteEntry(g_copyPath, text, reset || !g_copyBegun)) {
    g_copyBegun = true;
  } else {
    ++g_copyLost;
  }
}

}  // namespace

bool TraceStarted() { return g_started; }

std::string TracePath() { return InPackageDir("qel_inst.trc"); }

bool WriteTrace(const std::string& text, bool reset) {
  if (!g_fileWritten) {
    if (reset) g_started = true;
    WriteCopyEntry(text, reset, false);
    return true;
  }
  // The result tells whether the trace file opened; its writes are not checked.
  ScopedFile file(fopen(TracePath().c_str(), reset ? "w" : "a"));
  const bool opened = static_cast<bool>(file);
  if (opened) {
    fputs(text.c_str(), file.get());
    fputs("\n------------------------\n", file.get());
    file.reset();
    if (reset) g_started = true;
  }
  WriteCopyEntry(text, reset, opened);
  return opened;
}

void SetTraceCopyPath(const std::string& path) {
  g_copyPath = path;
  g_copyBegun = false;
  g_copyChecked = false;
  g_copyIsTrace = false;
  g_copyLost = 0;
}

void SetTraceFileWritten(bool written) { g_fileWritten = written; }

unsigned TraceCopyEntriesLost() { return g_copyLost; }

void ResetInstallTrace() {
  g_started = false;
  g_fileWritten = true;
  SetTraceCopyPath(std::string());
}
