// The parts of a path as the C runtime's path splitter names them: the file
// name is the text after the last backslash, slash or drive colon; its
// extension runs from the name's last dot to its end, the dot included. The
// scan is multibyte-aware in the ANSI code page, so a trail byte is never taken
// for a separator.
#pragma once

#include <string>

// The file-name part with its extension ("C:\a\Lib.32" gives "Lib.32").
std::string PathFileName(const std::string& path);
// The extension in its own letter case (".dll", ".OCX"); empty without a dot.
std::string PathExtension(const std::string& path);
// The file-name part without its extension ("C:\a\Lib.32" gives "Lib").
std::string PathBaseName(const std::string& path);
