/*
 * Records every box text first, then either shows the box or, in a quiet run, passes the text to
 * standard error and the trace callback. The text list and the callback are shared by the whole
 * process until ResetMessageBoxes clears both.
 */
#include "framework/message_box.h"

#include <windows.h>

#include <cstdio>

#include "framework/app_framework.h"
#include "framework/run_options.h"

namespace {
QuietBoxTrace g_quietTrace = nullptr;
std::vector<std::string> g_texts;
}  // namespace

int ShowMessageBox(const std::string& text, unsigned style, unsigned writtenByCaller) {
  g_texts.push_back(text);
  fflush(stdout);
  if (CurrentRunOptions().quiet) {
    if (!(writtenByCaller & kBoxOnStandardErrorByCaller)) {
      fprintf(stderr, "%s\n", text.c_str());
      fflush(stderr);
    }
    // Each flag silences only its own output: with kBoxTracedByCaller alone, the text still goes
    // to standard error.
    if (!(writtenByCaller & kBoxTracedByCaller) && g_quietTrace != nullptr) g_quietTrace(text);
    return IDOK;
  }
  return MessageBoxA(nullptr, text.c_str(), ApplicationTitle().c_str(),
                     style | MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
}

void SetQuietBoxTrace(QuietBoxTrace trace) { g_quietTrace = trace; }

const std::vector<std::string>& MessageBoxTexts() { return g_texts; }

void ResetMessageBoxes() {
  g_texts.clear();
  g_quietTrace = nullptr;
}
