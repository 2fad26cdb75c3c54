#include "app/run_result.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "app/install_run.h"
#include "app/run_end.h"
#include "app/run_plan.h"
#include "archive/package_contract.h"
#include "deploy/bookkeeping.h"
#include "framework/file_digest.h"
#include "framework/file_io.h"
#include "framework/file_replacement.h"
#include "framework/message_box.h"
#include "framework/paths.h"
#include "framework/run_options.h"
#include "framework/strings.h"
#include "trace/install_trace.h"
#include "trace/program_runs.h"
#include "trace/run_failures.h"

namespace {

// An INI value on one line.
std::string OneLine(std::string text) {
  // A raw line end would split the value into a second INI line. Each character is replaced on its
  // own, so "a\r\nb" becomes a, two blanks and b.
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // A failed lookup returns a value with all bits set, so it is ruled out before the directory bit
  // is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file of the run that could not be written.
void ReportNotWritten(const std::string& what) {
  fprintf(stderr, "%s\n", what.c_str());
  if (TraceStarted()) WriteTrace(what);
}

std::string IsoUtc(const SYSTEMTIME& time) {
  return Format("%04u-%02u-%02uT%02u:%02u:%02uZ", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond);
}

// When this process started, in UTC.
std::string ProcessStarted() {
  FILETIME created = {}, exited = {}, kernel = {}, user = {};
  SYSTEMTIME time = {};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) ||
      !FileTimeToSystemTime(&created, &time)) {
    GetSystemTime(&time);
  }
  return IsoUtc(time);
}

// The package's identity by content: the SHA-256 of its package.sha256, taken
// the first time it is asked for (the running result, at the start: a clean
// run deletes the file); empty for a package without one.
std::string g_packageId;
bool g_packageIdTaken = false;

const std::string& PackageIdOf(const std::string& packageDir) {
  if (!g_packageIdTaken) {
    g_packageIdTaken = true;
    std::string digest;
    if (!packageDir.empty() &&
        Sha256OfFile(packageDir + "\\" + kPackageChecksumFile, &digest) == DigestOutcome::kDone) {
      g_packageId = digest;
    }
  }
  return g_packageId;
}

// The lines of [Result] that say which run it is: its package folder and start.
std::string RunIdentityLines() {
  const std::string packageDir = PackageDirOfCommandLine(GetCommandLineA());
  std::string lines = "PackageDir=" + OneLine(packageDir) + "\r\n";
  // The package's own name and version, when it names itself.
  const PackageIdentity identity =
      packageDir.empty() ? PackageIdentity()
                         : ReadPackageIdentityFile(packageDir + "\\" + kPackageIdentityFile);
  if (!identity.name.empty()) lines += "Package=" + identity.name + "\r\n";
  if (!identity.version.empty()) lines += "PackageVersion=" + identity.version + "\r\n";
  const std::string& id = PackageIdOf(packageDir);
  if (!id.empty()) lines += "PackageId=" + id + "\r\n";
  return lines + "Started=" + ProcessStarted() + "\r\n";
}

const char kRunningStart[] = "[Result]\r\nOutcome=running\r\n";

// The file at `path` is a running result (ours, of this or another run).
bool SaysRunning(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, &bytes) && bytes.rfind(kRunningStart, 0) == 0;
}

}  // namespace

const char* RunOutcome(int runCode) {
  switch (runCode) {
    case kExitCompleted: return "completed";
    case kExitStopped: return "stopped";
    default: return "completed with failures";
  }
}

std::string RunResultText(int runCode) {
  std::string text = "[Result]\r\n";
  // A plan that was made changed nothing: it is no completed run.
  text += std::string("Outcome=") + (RunPlan().made ? "planned" : RunOutcome(runCode)) + "\r\n";
  text += Format("ExitCode=%d\r\n", RunExitCode(runCode));
  // A restart a prerequisite installer asked for; the run never makes it.
  text += Format("RestartNeeded=%d\r\n", RestartNeeded() ? 1 : 0);
  const std::vector<std::string>& boxes = MessageBoxTexts();
  if (runCode == kExitStopped && RunStopCode() != nullptr) {
    text += std::string("StopCode=") + RunStopCode()->word + "\r\n";
  }
  // Every stop condition of the run ends with its message box; a wrong
  // command line, which stops before the run, has its reason of its own.
  if (runCode == kExitStopped && !RunStopReason().empty()) {
    text += "StopReason=" + OneLine(RunStopReason()) + "\r\n";
  } else if (runCode == kExitStopped && !boxes.empty()) {
    text += "StopReason=" + OneLine(boxes.back()) + "\r\n";
  }
  const std::vector<std::string>& failures = RunFailures();
  text += Format("Failures=%u\r\n", static_cast<unsigned>(failures.size()));
  for (size_t i = 0; i < failures.size(); ++i) {
    text += Format("Failure%u=", static_cast<unsigned>(i + 1)) + OneLine(failures[i]) + "\r\n";
  }
  // The items recorded although this run deployed nothing for them.
  std::string notDeployed;
  for (const RecordedTag& tag : RecordedNotDeployed()) {
    notDeployed += (notDeployed.empty() ? "" : "|") + OneLine(tag.item);
  }
  if (!notDeployed.empty()) text += "RecordedNotDeployed=" + notDeployed + "\r\n";
  SYSTEMTIME now = {};
  GetSystemTime(&now);
  text += RunIdentityLines() + "Ended=" + IsoUtc(now) + "\r\n";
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
  const RunPlanSummary& plan = RunPlan();
  if (plan.made) {
    text += Format("\r\n[Plan]\r\nChanges=%u\r\nPrograms=%u\r\n",
                   static_cast<unsigned>(plan.changes.size()), plan.programs);
    for (size_t i = 0; i < plan.changes.size(); ++i) {
      text += Format("Change%u=", static_cast<unsigned>(i + 1)) + OneLine(plan.changes[i]) + "\r\n";
    }
  }
  return text;
}

std::string RunningResultText() { return kRunningStart + RunIdentityLines(); }

bool WriteFileInOneStep(const std::string& path, const std::string& bytes, std::string* why) {
  const std::string folder = ParentFolder(path);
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

bool CanWriteInOneStep(const std::string& path, std::string* why) {
  const std::string folder = ParentFolder(path);
  if (folder.empty() || !IsFolder(folder)) {
    *why = "the folder does not exist";
    return false;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *why = "it is a folder";
    return false;
  }
  // Windows moves no file over a read-only one.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    *why = "the file there is read-only";
    return false;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Opened, not changed: the rights to write it and to move another over it.
    ScopedHandle existing(CreateFileA(path.c_str(), GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing) {
      *why = Format("the file there cannot be written (error %lu)", GetLastError());
      return false;
    }
  }
  std::string temp;
  ScopedHandle probe = CreateTempFileBeside(path, &temp);
  if (!probe) {
    *why = Format("no file can be made in its folder (error %lu)", GetLastError());
    return false;
  }
  // Gone when closed, or when the process is ended before that.
  FILE_DISPOSITION_INFO disposition = {TRUE};
  const bool goes = SetFileInformationByHandle(probe.get(), FileDispositionInfo, &disposition,
                                               sizeof(disposition)) != 0;
  probe.reset();
  if (!goes) DeleteFileA(temp.c_str());
  return true;
}

void CheckRunFilePaths(ParsedRunOptions* parsed) {
  if (!parsed->valid) return;
  const RunOptions& options = parsed->options;
  auto refuse = [parsed](const char* name, const std::string& path, const std::string& why) {
    parsed->valid = false;
    parsed->error = "\"/" + std::string(name) + ":" + path + "\": " + why;
  };
  if (!options.logPath.empty() && EqualsNoCase(options.logPath, options.resultPath)) {
    refuse("result", options.resultPath, "/log names the same file");
    return;
  }
  const struct {
    const char* name;
    const std::string& path;
  } files[] = {{"log", options.logPath}, {"result", options.resultPath}};
  for (const auto& file : files) {
    std::string why;
    if (!file.path.empty() && !CanWriteInOneStep(file.path, &why)) {
      refuse(file.name, file.path, why);
      return;
    }
  }
}

void WriteRefusedCommandLineResult() {
  const RunOptions& options = CurrentRunOptions();
  std::string why;
  if (options.resultPath.empty() || EqualsNoCase(options.resultPath, options.logPath) ||
      !CanWriteInOneStep(options.resultPath, &why)) {
    return;
  }
  WriteRunResult(kExitStopped, false);
}

void WriteRunningResult() {
  const std::string& path = CurrentRunOptions().resultPath;
  std::string why;
  if (!path.empty() && !WriteFileInOneStep(path, RunningResultText(), &why)) {
    ReportNotWritten("Result file not written: " + path + ": " + why);
  }
}

void WriteRunResult(int runCode, bool runStarted) {
  const RunOptions& options = CurrentRunOptions();
  if (!options.resultPath.empty()) {
    std::string why;
    if (!runStarted && SaysRunning(options.resultPath)) {
      ReportNotWritten("Result file not written: " + options.resultPath +
                       ": it says a run is running (another one, or one ended half-way)");
    } else if (!WriteFileInOneStep(options.resultPath, RunResultText(runCode), &why)) {
      ReportNotWritten("Result file not written: " + options.resultPath + ": " + why);
    }
  }
  if (!options.logPath.empty() && TraceCopyEntriesLost() > 0) {
    ReportNotWritten(Format("Trace copy %s is incomplete: %u entries could not be written to it",
                            options.logPath.c_str(), TraceCopyEntriesLost()));
  }
}

// main registers this before it takes the run lock, so a box can come up before the trace has
// begun; its text is then left out of the trace.
void TraceQuietBox(const std::string& text) {
  if (TraceStarted()) WriteTrace(text);
}

void ResetRunResult() {
  g_packageId.clear();
  g_packageIdTaken = false;
}
