#include "framework/command_line.h"
#include "framework/known_folders.h"

#include <windows.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "framework/paths.h"
#include "framework/scoped_handles.h"

std::string QuoteCommandArg(const std::string& argument) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      // Backslashes are only counted until the next character is known, since they need doubling
      // only in front of a quote.
      continue;
    }
    if (c == '"') {
      // For a\"b one backslash is pending at the quote, so 1 * 2 + 1 = 3 are written: two stand
      // for the backslash itself and the third escapes the quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

namespace {

// The file in `folder`, when it exists as a file.
std::string ProgramIn(const std::string& folder, const std::string& fileName) {
  if (folder.empty()) return std::string();
  std::string path = JoinPath(folder, fileName);
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::string();
  }
  return path;
}

}  // namespace

std::string SystemProgramPath(const std::string& fileName) {
  std::string path = ProgramIn(SystemFolder(), fileName);
  if (path.empty()) path = ProgramIn(WindowsFolder(), fileName);
  return path;
}

std::string SystemCommandLine(const std::string& fileName, const std::string& arguments,
                              std::string* program) {
  std::string path = SystemProgramPath(fileName);
  if (program != nullptr) *program = path;
  // A program that was not found still gets a line with its bare name, which callers can report;
  // the empty *program is what keeps RunSystemProgram from starting it.
  std::string line = QuoteCommandArg(path.empty() ? fileName : path);
  if (!arguments.empty()) line += " " + arguments;
  return line;
}

namespace {

// One program that went on in the background after its wait, with its job.
struct BackgroundProgram {
  std::string commandLine;
  // Closing this handle ends whatever is still in the job, unless ReleaseJob was called on it
  // before.
  ScopedHandle job;
  ScopedHandle process;
  // Taken at the start of the program, so the time RunProcess already waited counts towards the
  // bound given to EndBackgroundPrograms.
  DWORD startTick = 0;
};

std::vector<BackgroundProgram>& BackgroundPrograms() {
  static std::vector<BackgroundProgram> programs;
  return programs;
}

// The job of a program that ended on its own while something it started still
// runs in it.
struct KeptJob {
  std::string commandLine;
  ScopedHandle job;
};

std::vector<KeptJob>& KeptJobs() {
  static std::vector<KeptJob> jobs;
  return jobs;
}

// A job whose processes all end when its last handle closes, so that nothing it
// holds outlives the installer, even when the installer itself is ended. When
// the system refuses that limit the job still serves to end its processes at
// the bound and at the end of the run; *hold and *error say so.
ScopedHandle MakeJob(JobHold* hold, DWORD* error) {
  ScopedHandle job(CreateJobObjectA(nullptr, nullptr));
  if (!job) {
    *hold = JobHold::kProgramOnly;
    *error = GetLastError();
    return job;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof(limits))) {
    *hold = JobHold::kNotWithInstaller;
    *error = GetLastError();
  }
  return job;
}

// True while any process runs in the job (also when the system cannot tell).
bool JobHasProcesses(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                 sizeof(accounting), nullptr)) {
    return true;
  }
  return accounting.ActiveProcesses > 0;
}

// Keeps the job of a program that ended on its own as long as a process it
// started runs in it; an empty job is closed at once.
void KeepJobWhileUsed(ScopedHandle job, const std::string& commandLine) {
  if (job && JobHasProcesses(job.get())) {
    KeptJobs().push_back(KeptJob{commandLine, std::move(job)});
  }
}

// The ids of the processes running in the job.
std::vector<DWORD> JobProcessIds(HANDLE job) {
  std::vector<DWORD> ids;
  std::vector<ULONG_PTR> buffer(64);
  for (;;) {
    auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(ULONG_PTR));
    if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, size, nullptr)) {
      for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
        ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
      }
      return ids;
    }
    if (GetLastError() != ERROR_MORE_DATA || buffer.size() >= 65536) return ids;
    buffer.resize(buffer.size() * 4);
  }
}

// The program file a process runs from; empty when the system does not tell it.
std::string ProcessImage(HANDLE process) {
  char image[MAX_PATH * 2] = {};
  DWORD size = sizeof(image);
  if (!QueryFullProcessImageNameA(process, 0, image, &size)) return std::string();
  return std::string(image, size);
}

// Ends the program and every process it started, and waits until the program
// itself is gone, so that the file it ran from is free again.
void EndProgram(HANDLE job, HANDLE process) {
  if (job != nullptr) TerminateJobObject(job, 1);
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 10000);
}

// Unsigned subtraction stays right when the tick counter wraps after about 49.7 days: from
// 0xFFFFFFF0 to 0x10 gives 32.
DWORD ElapsedSince(DWORD startTick) { return GetTickCount() - startTick; }

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::string& commandLine,
                         ProcessWait wait, unsigned long boundMs, ProcessWindow window) {
  ProcessResult result;
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  DWORD flags = CREATE_SUSPENDED;
  if (window == ProcessWindow::kNoWindow) {
    flags |= CREATE_NO_WINDOW;
  } else {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION info = {};
  fflush(stdout);
  if (!CreateProcessA(program.empty() ? nullptr : program.c_str(), buffer.data(), nullptr,
                      nullptr, FALSE, flags, nullptr, nullptr, &startup, &info)) {
    return result;
  }
  const DWORD startTick = GetTickCount();
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  DWORD jobError = 0;
  ScopedHandle job = MakeJob(&result.job, &jobError);
  if (job && !AssignProcessToJobObject(job.get(), process.get())) {
    result.job = JobHold::kProgramOnly;
    jobError = GetLastError();
    job.reset();
  }
  result.jobError = jobError;
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    EndProgram(job.get(), process.get());
    return result;
  }
  result.started = true;
  if (WaitForSingleObject(process.get(), boundMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    result.ended = GetExitCodeProcess(process.get(), &code) != 0;
    result.exitCode = code;
    KeepJobWhileUsed(std::move(job), commandLine);
    return result;
  }
  if (wait == ProcessWait::kBackgroundAfter) {
    BackgroundPrograms().push_back(
        BackgroundProgram{commandLine, std::move(job), std::move(process), startTick});
    return result;
  }
  EndProgram(job.get(), process.get());
  result.endedAtBound = true;
  return result;
}

std::vector<std::string> EndBackgroundPrograms(unsigned long boundMs) {
  std::vector<std::string> ended;
  for (BackgroundProgram& program : BackgroundPrograms()) {
    const DWORD elapsed = ElapsedSince(program.startTick);
    const DWORD left = elapsed < boundMs ? boundMs - elapsed : 0;
    if (WaitForSingleObject(program.process.get(), left) == WAIT_OBJECT_0) {
      KeepJobWhileUsed(std::move(program.job), program.commandLine);
      continue;
    }
    EndProgram(program.job.get(), program.process.get());
    ended.push_back(program.commandLine);
  }
  BackgroundPrograms().clear();
  return ended;
}

std::vector<LeftProcess> EndLeftProcesses() {
  std::vector<LeftProcess> ended;
  for (KeptJob& kept : KeptJobs()) {
    // Each process is opened before the job is ended, so that its name and its
    // end can still be told afterwards.
    std::vector<std::pair<DWORD, ScopedHandle>> processes;
    for (DWORD id : JobProcessIds(kept.job.get())) {
      ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id));
      // An id whose process ended after the listing may name another process now.
      BOOL inJob = TRUE;
      if (process && IsProcessInJob(process.get(), kept.job.get(), &inJob) && !inJob) continue;
      processes.emplace_back(id, std::move(process));
    }
    TerminateJobObject(kept.job.get(), 1);
    for (auto& process : processes) {
      LeftProcess left;
      left.processId = process.first;
      left.leftBy = kept.commandLine;
      if (process.second) {
        left.image = ProcessImage(process.second.get());
        WaitForSingleObject(process.second.get(), 10000);
      }
      ended.push_back(left);
    }
  }
  KeptJobs().clear();
  return ended;
}

ProcessResult RunSystemProgram(const std::string& fileName, const std::string& arguments,
                               unsigned long boundMs, std::string* commandLine) {
  std::string program;
  std::string line = SystemCommandLine(fileName, arguments, &program);
  if (commandLine != nullptr) *commandLine = line;
  if (program.empty()) return ProcessResult();
  return RunProcess(program, line, ProcessWait::kEndAtBound, boundMs);
}
