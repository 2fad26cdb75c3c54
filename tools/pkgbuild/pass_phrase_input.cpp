/*
 * Reads the pass phrase and the key password from standard input, with prompts and hidden typing
 * at a terminal and plain lines otherwise. Both readers go through ReadLine on std::cin, so the
 * order of calls matters: with piped input ReadPassPhrase must take the first line before
 * ReadKeyPassword takes the next. Local copies are wiped once the caller's string is set or the
 * entry is turned down.
 */
#include "tools/pkgbuild/pass_phrase_input.h"

#include <cstdio>
#include <iostream>

#include "settings/archive_settings.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

bool InputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

// Echo of the terminal off for the object's lifetime.
class EchoOff {
 public:
  EchoOff() {
#ifdef _WIN32
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    saved_ = GetConsoleMode(input_, &mode_) != 0;
    // Clears only the echo bit; line editing stays on, so input still arrives as whole lines.
    if (saved_) SetConsoleMode(input_, mode_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
#else
    saved_ = tcgetattr(STDIN_FILENO, &mode_) == 0;
    if (saved_) {
      struct termios quiet = mode_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH also drops input not yet read, so keys typed ahead of the prompt do not become
      // part of the entry.
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#endif
  }
  ~EchoOff() {
#ifdef _WIN32
    // Restores only a mode that was really read; without saved_, a zeroed mode would be set.
    if (saved_) SetConsoleMode(input_, mode_);
#else
    if (saved_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_);
#endif
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
#ifdef _WIN32
  HANDLE input_ = nullptr;
  DWORD mode_ = 0;
#else
  struct termios mode_ {};
#endif
  bool saved_ = false;
};

bool ReadLine(std::string* line) {
  if (!std::getline(std::cin, *line)) return false;
  // Input with CRLF line ends leaves the \r behind after getline: "abc\r" becomes "abc". A last
  // line without a line end still counts as read.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// Prompts go to stderr, which keeps them out of redirected standard output.
bool Prompted(const char* prompt, std::string* line) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  bool read = false;
  {
    EchoOff quiet;
    read = ReadLine(line);
  }
  // The user's Enter was not echoed, so the line is ended here.
  std::fputs("\n", stderr);
  return read;
}

}  // namespace

void WipeText(std::string* text) {
  // The volatile pointer keeps the compiler from dropping writes to text that is about to be
  // cleared. For empty text the loop does not run, so the null is never used.
  volatile char* p = text->empty() ? nullptr : &(*text)[0];
  for (size_t i = 0; i < text->size(); ++i) p[i] = 0;
  text->clear();
}

bool ReadPassPhrase(std::string* phrase, std::string* why) {
  std::string first;
  if (InputIsTerminal()) {
    std::string again;
    if (!Prompted("Pass phrase of the archives: ", &first) ||
        !Prompted("The same again: ", &again)) {
      *why = "no pass phrase was given on standard input";
      return false;
    }
    const bool same = first == again;
    WipeText(&again);
    if (!same) {
      WipeText(&first);
      *why = "the two entries of the pass phrase differ";
      return false;
    }
  } else if (!ReadLine(&first)) {
    *why = "no pass phrase on standard input (give it as the first line)";
    return false;
  }
  if (!IsStorablePassPhrase(first)) {
    WipeText(&first);
    *why = "the pass phrase is empty, or holds line ends or blanks at an end";
    return false;
  }
  *phrase = first;
  WipeText(&first);
  return true;
}

bool ReadKeyPassword(std::string* password, std::string* why) {
  std::string line;
  const bool read = InputIsTerminal() ? Prompted("Password of the signing key: ", &line) : ReadLine(&line);
  // An empty line counts as no password.
  if (!read || line.empty()) {
    WipeText(&line);
    *why = "the signing key is encrypted and no password for it came on standard input (the line "
           "after the pass phrase) nor from --sign-pass-file";
    return false;
  }
  *password = line;
  WipeText(&line);
  return true;
}
