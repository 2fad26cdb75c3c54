// Member-name safety: decides whether a stored name may be written below a
// destination folder, and turns it into a relative path with native separators.
#pragma once

#include <string>

// True if the name stays below the destination and is a name Windows accepts.
// Refused: empty names, absolute names ("/x", "\x"), drive letters ("C:x"), UNC
// names ("\\server\share", "//server"), ".." components (either slash), reserved
// device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension), control
// characters and <>:"|?*, and components that end in a dot or a blank.
// Both '/' and '\' count as separators.  On success *relative holds the name with
// native separators and no trailing separator; *isFolder tells whether it ended
// in a separator.
bool zipNameToRelativePath(const std::string& name, std::string* relative, bool* isFolder);
