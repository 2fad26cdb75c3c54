// Building and running command lines. Every path or other outside text that goes
// into a command line passes through QuoteCommandArg, so that blanks, quotes or
// shell characters in it cannot change what the command does. Programs are
// started directly (no command interpreter in between, so nothing is expanded);
// system programs by their full path, so that no program of the same name in the
// package folder, the current folder or on PATH is run in their place.
#pragma once

#include <string>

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

enum class ProcessWait {
  kUntilEnd,  // wait until the program ends and read its exit code
  kAtMost,    // wait at most the given time, then go on
  kNoWait,    // start it and go on at once
};

struct ProcessResult {
  bool started = false;        // the program was started
  bool ended = false;          // it ended while we waited (kUntilEnd, kAtMost)
  unsigned long exitCode = 0;  // its exit code, when it ended
};

// Starts `commandLine`. `program` is the full path of the program to run, passed
// to the system as the program name; an empty `program` lets the system find the
// command line's first token by its search order, which only programs whose
// lookup is part of the package's contract may use. The program shares our
// console.
ProcessResult RunProcess(const std::string& program, const std::string& commandLine,
                         ProcessWait wait, unsigned long waitMs = 0);

// Starts a system program (SystemProgramPath) with `arguments` and waits until it
// ends. False when it is not there or could not be started.
bool RunSystemProgram(const std::string& fileName, const std::string& arguments);

// Starts a command line found by the system's search order and waits until it
// ends. False when the program could not be started.
bool RunCommandAndWait(const std::string& commandLine);
