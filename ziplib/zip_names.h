// Member-name safety: decides whether a stored name may be written below a
// destination folder, and turns it into a relative path with native separators.
#pragma once

#include <string>

// True if the name stays below the destination and is a name Windows accepts.
// Refused: empty names, absolute names ("/x", "\x"), drive letters ("C:x"), UNC
// names ("\\server\share", "//server"), ".." components (either slash), reserved
// device names (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9 and COM/LPT
// with a superscript 1, 2 or 3 in code page 1252 or UTF-8, also with an extension),
// control characters and <>:"|?*, components that end in a dot or a blank, and the
// names of the extraction's temporary files ("~dz" + 16 hex digits + ".tmp").
// Both '/' and '\' count as separators.  On success *relative holds the name with
// native separators and no trailing separator; *isFolder tells whether it ended
// in a separator.
bool zipNameToRelativePath(const std::string& name, std::string* relative, bool* isFolder);
