// Building and running command lines. Every path or other outside text that goes
// into a command line passes through QuoteCommandArg, so that blanks, quotes or
// shell characters in it cannot change what the command does.
#pragma once

#include <string>

// Quotes one argument so that CommandLineToArgvW (and the C runtime's argument
// parser) gives it back unchanged: always enclosed in double quotes, embedded
// quotes escaped, backslashes before a quote or the closing quote doubled.
std::string QuoteCommandArg(const std::string& argument);

// Starts a command line directly (no command interpreter in between, so nothing
// in it is expanded) and waits until the program ends. The program shares our
// console. False when the program could not be started. Its exit status is not
// looked at.
bool RunCommandAndWait(const std::string& commandLine);
