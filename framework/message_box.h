// Modal message boxes of the application: one OK button, no icon unless the
// caller asks for one. The call returns when the user has closed the box. In a
// quiet run (/quiet) no box is shown: its text goes to the standard error stream
// and to the trace instead, and the call answers as the OK button does.
#pragma once

#include <string>
#include <vector>

// What the caller writes itself besides the box, so that a quiet run does not
// write the text a second time there.
constexpr unsigned kBoxTracedByCaller = 1;
constexpr unsigned kBoxOnStandardErrorByCaller = 2;

// Shows `text` with the application's title. `style` is a MB_* combination;
// MB_OK (0) gives the plain box. `writtenByCaller` holds the kBox* flags above.
// Returns MessageBoxA's answer; IDOK in a quiet run.
int ShowMessageBox(const std::string& text, unsigned style = 0, unsigned writtenByCaller = 0);

// Where a quiet run's box texts go besides the standard error stream: the
// install trace, once the run has started it. Without one they go to standard
// error only.
using QuietBoxTrace = void (*)(const std::string& text);
void SetQuietBoxTrace(QuietBoxTrace trace);

// The texts of the boxes shown (or, quiet, written) in this process, in order.
const std::vector<std::string>& MessageBoxTexts();
// Forgets the texts shown and the quiet run's trace.
void ResetMessageBoxes();
