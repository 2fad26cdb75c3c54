// Building and running command lines. Every path or other outside text that goes
// into a command line passes through QuoteCommandArg, so that blanks, quotes or
// shell characters in it cannot change what the command does. Programs are
// started directly (no command interpreter in between, so nothing is expanded);
// system programs by their full path, so that no program of the same name in the
// package folder, the current folder or on PATH is run in their place.
#pragma once

#include <string>
#include <vector>

// Quotes one argument so that CommandLineToArgvW (and the C runtime's argument
// parser) gives it back unchanged: always enclosed in double quotes, embedded
// quotes escaped, backslashes before a quote or the closing quote doubled.
std::string QuoteCommandArg(const std::string& argument);

// The full path of a system program: the system folder's file when it is there,
// else the Windows folder's (regedit lives there). Empty when neither holds it.
std::string SystemProgramPath(const std::string& fileName);

// A command line whose first token is the system program's full path, quoted,
// followed by a blank and `arguments` (when not empty). The program's path goes
// to *program when given. An empty *program means the program is not there.
std::string SystemCommandLine(const std::string& fileName, const std::string& arguments,
                              std::string* program);

// How a program is shown: hidden (its window, if it makes one, is not shown), or,
// for a console program, without a console window of its own.
enum class ProcessWindow {
  kHidden,    // STARTF_USESHOWWINDOW with SW_HIDE
  kNoWindow,  // CREATE_NO_WINDOW
};

enum class ProcessWait {
  kEndAtBound,       // wait until it ends; at the bound end it with every process it started
  kBackgroundAfter,  // wait at most the bound, then let it go on in the background
};

// How far a program's job reaches.
enum class JobHold {
  // The program and every process it starts are in a job of their own, which
  // also ends them all should the installer itself be ended.
  kWhole,
  // In a job, which ends them at the bound and at the end of the run, but the
  // system refused the limit that ends them with the installer.
  kNotWithInstaller,
  // In no job (none could be made, or the system would not put the program in
  // it): only the program itself can be ended at its bound.
  kProgramOnly,
};

struct ProcessResult {
  bool started = false;        // the program was started
  bool ended = false;          // it ended on its own while we waited
  bool endedAtBound = false;   // it was still running at its bound and was ended (kEndAtBound)
  unsigned long exitCode = 0;  // its exit code, when it ended on its own
  JobHold job = JobHold::kWhole;
  unsigned long jobError = 0;  // the system's error code, when job is not kWhole
};

// Starts `commandLine` and waits for it at most `boundMs`. `program` is the full
// path of the program to run, passed to the system as the program name; an empty
// `program` lets the system find the command line's first token by its search
// order, which only programs whose lookup is part of the package's contract may
// use. The program inherits no handle of ours (so it holds none of our pipes or
// files) and runs in a job object of its own from its first instruction, so that
// every process it starts belongs to that job too. A program still running at
// its bound is ended together with all of them (kEndAtBound), or left to run on
// in the background (kBackgroundAfter) until EndBackgroundPrograms. The job of a
// program that ended on its own is kept while anything it started still runs in
// it, until EndLeftProcesses at the end of the run. Should the job not take the
// program (the installer already runs in a job that allows no other), the
// program alone is ended at its bound (JobHold::kProgramOnly).
ProcessResult RunProcess(const std::string& program, const std::string& commandLine,
                         ProcessWait wait, unsigned long boundMs,
                         ProcessWindow window = ProcessWindow::kHidden);

// Waits for the programs left in the background until `boundMs` after each one
// started, and ends each one still running then together with every process it
// started. Gives back the command line of each one ended, in the order they were
// started; afterwards nothing is left in the background. The job of one that
// ended on its own is kept as RunProcess keeps it.
std::vector<std::string> EndBackgroundPrograms(unsigned long boundMs);

// A process that a program which ended on its own left running in its job.
struct LeftProcess {
  std::string image;          // its program file; empty when the system does not tell it
  unsigned long processId = 0;
  std::string leftBy;         // the command line of the program whose job held it
};

// Ends every process still running in the jobs kept for programs that ended on
// their own, and waits (up to 10 s each) until each one is gone, so that the
// files it ran from or held are free again. Gives back each one ended, in the
// order their programs ended; afterwards no job is kept.
std::vector<LeftProcess> EndLeftProcesses();

// Starts a system program (SystemProgramPath) with `arguments` (kEndAtBound).
// Nothing is started when it is not there. The command line goes to
// *commandLine when given.
ProcessResult RunSystemProgram(const std::string& fileName, const std::string& arguments,
                               unsigned long boundMs, std::string* commandLine = nullptr);
