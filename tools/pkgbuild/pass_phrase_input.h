// The pass phrase of qel_pack build, read from standard input, never from the
// command line: the first line of a pipe or file, or typed twice without echo at
// a terminal; after it, the password of an encrypted signing key the same way.
// Portable (termios natively, the console mode on Windows).
#pragma once

#include <string>

// True with the phrase in *phrase (line end removed). False with the reason in
// *why when nothing was read, the two entries differ, or the settings file
// could not hold it (empty, line ends, blanks at either end).
bool ReadPassPhrase(std::string* phrase, std::string* why);

// The password of a signing key: the next line of standard input (the one
// after the pass phrase), or typed once without echo at a terminal. False with
// the reason in *why when there is none.
bool ReadKeyPassword(std::string* password, std::string* why);

// Overwrites the text before it is let go.
void WipeText(std::string* text);
