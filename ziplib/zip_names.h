// Member-name safety: decides whether a stored name may be written below a
// destination folder, and turns it into a relative path with native separators;
// and the rule of what the unzip library writes for a name on a Windows machine
// of a given ANSI code page.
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

// True for the names of the extraction's own temporary files and folders:
// "~dz", 16 hexadecimal digits, ".tmp", case ignored. No member may take such a
// name, so none can meet one of them.
bool zipIsTemporaryName(const std::string& component);

// What the unzip library makes of a member name on a Windows machine whose ANSI
// code page is `codePage`: it checks the stored bytes as zipNameToRelativePath
// does and hands them to the file system, which reads them in that code page;
// it never looks at the member's UTF-8 flag.
enum class ZipNameUse {
  kTaken,          // written under the very name the archive means
  kRefused,        // zipNameToRelativePath refuses its bytes
  kUndefinedByte,  // a byte the code page defines no character for
  kMarkedUtf8,     // flagged UTF-8 and beyond ASCII: read in the code page instead
  kReadsAsUtf8,    // not flagged, but its bytes beyond ASCII are UTF-8 (a Linux or
                   // macOS tool's name), which the code page reads otherwise
};

// The rule that the package builder and its check apply to every member name,
// the package's own and those inside ready-made archives. *written (when given)
// gets the name the library writes, in UTF-8, whenever the code page reads every
// byte; *badByte (when given) the byte of kUndefinedByte.
ZipNameUse zipNameUse(const std::string& name, bool markedUtf8, unsigned codePage,
                      std::string* written = nullptr, unsigned char* badByte = nullptr);
