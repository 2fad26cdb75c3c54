#include "app/run_result.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "archive/file_replacement.h"
#include "deploy/bookkeeping.h"
#include "framework/file_io.h"
#include "framework/message_box.h"
#include "framework/run_options.h"
#include "framework/strings.h"
#include "trace/install_trace.h"
#include "trace/program_runs.h"
#include "trace/run_failures.h"

namespace {

// An INI value on one line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

std::string FolderOf(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file of the run's end that could not be written.
void ReportNotWritten(const std::string& what) {
  fprintf(stderr, "%s\n", what.c_str());
  if (TraceStarted()) WriteTrace(what);
}

}  // namespace

const char* RunOutcome(int exitCode) {
  switch (exitCode) {
    case 0: return "completed";
    case 1: return "stopped";
    default: return "completed with failures";
  }
}

std::string RunResultText(int exitCode) {
  std::string text = "[Result]\r\n";
  text += std::string("Outcome=") + RunOutcome(exitCode) + "\r\n";
  text += Format("ExitCode=%d\r\n", exitCode);
  // A restart a prerequisite installer asked for; the run never makes it.
  text += Format("RestartNeeded=%d\r\n", RestartNeeded() ? 1 : 0);
  const std::vector<std::string>& boxes = MessageBoxTexts();
  // Every stop condition ends with its message box.
  if (exitCode == 1 && !boxes.empty()) text += "StopReason=" + OneLine(boxes.back()) + "\r\n";
  const std::vector<std::string>& failures = RunFailures();
  text += Format("Failures=%u\r\n", static_cast<unsigned>(failures.size()));
  for (size_t i = 0; i < failures.size(); ++i) {
    text += Format("Failure%u=", static_cast<unsigned>(i + 1)) + OneLine(failures[i]) + "\r\n";
  }
  text += "\r\n[Messages]\r\n";
  for (size_t i = 0; i < boxes.size(); ++i) {
    text += Format("Message%u=", static_cast<unsigned>(i + 1)) + OneLine(boxes[i]) + "\r\n";
  }
  // One section per category, in the order the categories were first written;
  // an item written twice shows its last value.
  std::vector<std::string> sections;
  for (const RecordedTag& tag : RecordedTags()) {
    bool known = false;
    for (const std::string& section : sections) known = known || section == tag.section;
    if (!known) sections.push_back(tag.section);
  }
  for (const std::string& section : sections) {
    text += "\r\n[Model_Svr\\" + section + "]\r\n";
    std::vector<const RecordedTag*> items;
    for (const RecordedTag& tag : RecordedTags()) {
      if (tag.section != section) continue;
      const RecordedTag** same = nullptr;
      for (const RecordedTag*& item : items) {
        if (EqualsNoCase(item->item, tag.item)) same = &item;
      }
      if (same != nullptr) {
        *same = &tag;
      } else {
        items.push_back(&tag);
      }
    }
    for (const RecordedTag* item : items) text += OneLine(item->item) + "=" + OneLine(item->data) + "\r\n";
  }
  return text;
}

bool WriteFileInOneStep(const std::string& path, const std::string& bytes, std::string* why) {
  const std::string folder = FolderOf(path);
  if (folder.empty() || !IsFolder(folder)) {
    *why = "the folder does not exist";
    return false;
  }
  DWORD error = 0;
  switch (ReplaceFileBytes(path, bytes, &error)) {
    case Replacement::kDone:
      return true;
    case Replacement::kNoTemporaryFile:
      *why = Format("no file could be made in the folder (error %lu)", error);
      return false;
    case Replacement::kNotMoved:
      *why = Format("it could not replace the file there (error %lu)", error);
      return false;
    case Replacement::kNotWritten:
    case Replacement::kNotClosed:
      break;
  }
  *why = Format("the write failed (error %lu)", error);
  return false;
}

void WriteRunResult(int exitCode) {
  const RunOptions& options = CurrentRunOptions();
  std::string why;
  if (!options.resultPath.empty() &&
      !WriteFileInOneStep(options.resultPath, RunResultText(exitCode), &why)) {
    ReportNotWritten("Result file not written: " + options.resultPath + ": " + why);
  }
  if (options.logPath.empty() || !TraceStarted()) return;
  std::string trace;
  if (!ReadWholeFile(TracePath(), &trace)) {
    ReportNotWritten("Trace not copied to " + options.logPath + ": the trace could not be read");
  } else if (!WriteFileInOneStep(options.logPath, trace, &why)) {
    ReportNotWritten("Trace not copied to " + options.logPath + ": " + why);
  }
}

void TraceQuietBox(const std::string& text) {
  if (TraceStarted()) WriteTrace(text);
}
