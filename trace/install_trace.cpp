/*
 * Appends entries to one trace file, whose path is formed anew from PackageDir for each entry.
 */
#include "trace/install_trace.h"

#include <cstdio>

#include "env/package_paths.h"
#include "framework/scoped_handles.h"

namespace {
bool g_started = false;
}  // namespace

bool TraceStarted() { return g_started; }

void ResetInstallTrace() { g_started = false; }

std::string TracePath() { return PackageDir + "\\qel_inst.trc"; }

bool WriteTrace(const std::string& text, bool reset) {
  ScopedFile file(fopen(TracePath().c_str(), reset ? "w" : "a"));
  if (!file) return false;
  fputs(text.c_str(), file.get());
  fputs("\n------------------------\n", file.get());
  // Set only after the file was opened, so a failed reset leaves TraceStarted unchanged.
  if (reset) g_started = true;
  return true;
}
