/*
 * Appends lines to a log file below the home folder, opening and closing the file for each one.
 * The first call that gets a folder stores the path, rotates a file that is too large and writes
 * the header; g_started then sends later calls straight to the append, until ResetAppLog clears
 * it.
 */
#include "trace/app_log.h"

#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "env/home_dir.h"
#include "framework/file_status.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"

namespace {

constexpr long kRotateAbove = 20480;
constexpr int kGenerations = 10;

std::string g_logPath;
bool g_started = false;
bool g_written = true;

std::string Generation(const std::string& folder, int n) {
  return Format("%s\\app_log.%03d", folder.c_str(), n);
}

// Goes from the oldest down: .010 is deleted, .009 becomes .010, and so on until .000 becomes
// .001. The other direction would overwrite generations not yet moved. The target is deleted first
// because rename on Windows fails when it exists.
void Rotate(const std::string& folder) {
  for (int n = kGenerations; n >= 1; --n) {
    std::string older = Generation(folder, n);
    std::string newer = Generation(folder, n - 1);
    if (PathExists(older)) _unlink(older.c_str());
    if (PathExists(newer)) rename(newer.c_str(), older.c_str());
  }
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  return base;
}

}  // namespace

void AppLog(const char* sourceFile, unsigned line, const std::string& text) {
  if (!g_written) return;
  if (!g_started) {
    // Without a home folder there is no application log: the line is not
    // written anywhere else (such as the root of the current drive).
    std::string folder = GetHomeDir("\\debug");
    // g_started stays false, so the next call looks for the folder again.
    if (folder.empty()) return;
    g_logPath = Generation(folder, 0);
    struct _stat status;
    if (_stat(g_logPath.c_str(), &status) == 0 && status.st_size > kRotateAbove) {
      Rotate(folder);
    }
    g_started = true;
    ScopedFile header(fopen(g_logPath.c_str(), "at"));
    if (header) {
      char stamp[128] = {};
      time_t now = time(nullptr);
      strftime(stamp, sizeof(stamp), "\n\n*****  %H::%M::%S, %B %d, %Y  *****\n\n",
               localtime(&now));
      fputs(stamp, header.get());
    }
  }
  ScopedFile file(fopen(g_logPath.c_str(), "at"));
  if (!file) return;
  fprintf(file.get(), "%s (%u): %s\n", BaseName(sourceFile ? sourceFile : ""), line,
          text.c_str());
}

void SetAppLogWritten(bool written) { g_written = written; }

void ResetAppLog() {
  g_written = true;
  g_logPath.clear();
  g_started = false;
}
