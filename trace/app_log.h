// The application's rotating log in HomeDir\debug (app_log.000 the current file,
// app_log.001 to app_log.010 the older generations). The first call in a process
// rotates an oversized log and writes a time-stamped start header.
#pragma once

#include <string>

// Appends "<source file> (<line>): <text>". Only the file name of `sourceFile` is
// written, never the folder it was built in. Failures are silent.
void AppLog(const char* sourceFile, unsigned line, const std::string& text);

// Whether lines reach the log (the default); a plan writes none.
void SetAppLogWritten(bool written);

// Forgets the log file of this process, so that the next AppLog looks for it
// again (rotating and writing the start header).
void ResetAppLog();

#define APP_LOG(text) AppLog(__FILE__, __LINE__, (text))
