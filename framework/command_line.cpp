/*
 * Builds quoted command lines and runs them, each program in a job object that ties its child
 * processes to it. RunProcess starts the program suspended, puts it into the job, resumes it and
 * waits. A program that outlasts its bound is either ended or moved with its handles into a
 * process-wide list, which EndBackgroundPrograms later settles and empties. Jobs are set to kill
 * on close, so each path must either release the job first or mean to end what is in it. The list
 * has no lock.
 */
#include "framework/known_folders.h"
#include "framework/command_line.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "framework/scoped_handles.h"
#include "framework/strings.h"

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

// A job whose processes all end when its last handle closes, so that nothing it
// holds outlives the installer, even when the installer itself is ended.
ScopedHandle MakeJob() {
  ScopedHandle job(CreateJobObjectA(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
  return job;
}

// Lets what is left in the job run on when its handle closes.
void ReleaseJob(HANDLE job) {
  // Limits of all zeros replace the earlier ones and so drop the kill-on-close flag.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
}

// Ends the program and every process it started, and waits until the program
// itself is gone, so that the file it ran from is free again.
void EndProgram(HANDLE job, bool inJob, HANDLE process) {
  if (inJob) TerminateJobObject(job, 1);
  // Needed when the job did not take the program; after a successful job termination it changes
  // nothing. Termination is not finished when these calls return, hence the wait, which gives up
  // after ten seconds.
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
  // CreateProcessA takes a writable, null-terminated buffer, so it gets a copy of the line.
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  // Suspended until it is in the job; a program already running could start a child that the job
  // would not hold.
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
  ScopedHandle job = MakeJob();
  const bool inJob = job && AssignProcessToJobObject(job.get(), process.get());
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    EndProgram(job.get(), inJob, process.get());
    return result;
  }
  result.started = true;
  // Any other outcome, a failed wait included, is treated as still running at the bound.
  if (WaitForSingleObject(process.get(), boundMs) == WAIT_OBJECT_0) {
    DWORD code = 0;
    result.ended = GetExitCodeProcess(process.get(), &code) != 0;
    result.exitCode = code;
    // Without this, closing the job on return would kill processes the program deliberately left
    // behind.
    if (job) ReleaseJob(job.get());
    return result;
  }
  if (wait == ProcessWait::kBackgroundAfter) {
    // Moving the job into the list keeps its handle open beyond this call; closing it here would
    // end the program at once.
    BackgroundPrograms().push_back(
        BackgroundProgram{commandLine, std::move(job), std::move(process), startTick});
    return result;
  }
  EndProgram(job.get(), inJob, process.get());
  result.endedAtBound = true;
  return result;
}

std::vector<std::string> EndBackgroundPrograms(unsigned long boundMs) {
  std::vector<std::string> ended;
  for (BackgroundProgram& program : BackgroundPrograms()) {
    const DWORD elapsed = ElapsedSince(program.startTick);
    // With a bound of 60000, a program started 45000 ms ago gets 15000 more. One started 70000 ms
    // ago gets 0, a mere check, where plain subtraction would wrap to a huge wait.
    const DWORD left = elapsed < boundMs ? boundMs - elapsed : 0;
    if (WaitForSingleObject(program.process.get(), left) == WAIT_OBJECT_0) {
      if (program.job) ReleaseJob(program.job.get());
      continue;
    }
    EndProgram(program.job.get(), program.job.valid(), program.process.get());
    ended.push_back(program.commandLine);
  }
  BackgroundPrograms().clear();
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
