// Texts between the program's ANSI code page, in which it reads and names
// everything, and Unicode, in which Windows holds command lines, file names and
// registry values: the two conversions, and whether a Unicode text survives the
// way into the code page exactly.
#pragma once

#include <string>

// The ANSI code page's text in Unicode.
std::wstring WideFromAnsi(const std::string& text);

// The same for a text in the code page `codePage` (a file's own: UTF-8, say);
// empty when the code page does not read it.
std::wstring WideFromCodePage(const std::string& text, unsigned codePage);

// What the ANSI code page makes of `text`, as the program's ANSI calls see it:
// a character it cannot hold becomes its default character ("?"), one that has
// a look-alike in it may become that.
std::string AnsiFromWide(const std::wstring& text);

// Whether the ANSI code page holds `text` exactly: no character is lost as the
// default character or stands in for a look-alike, so that the ANSI form names
// the same file, folder or value. True for an empty text.
bool AnsiHolds(const std::wstring& text);

// `text` in the ANSI code page with every character that it cannot hold
// exactly shown as "?" (look-alikes too), for messages that name it.
std::string AnsiShowingUnheld(const std::wstring& text);
