// Folder values that come from outside the program (the registry): the one rule
// for their trailing backslashes, and the check that keeps a home or runtime
// folder away from the places into which no installation may write.
#pragma once

#include <string>

// The folder without its trailing backslashes (and slashes): folder values carry
// none, and anything derived from a folder is derived from this form. The
// backslash of a drive root stays ("C:\"), as does a lone leading one; the
// second byte of a double-byte character is never taken for a backslash.
std::string DropTrailingBackslashes(const std::string& folder);

// True for "X:\..." (a drive letter, a colon and a backslash or slash) and for
// "\\server\share..." with a server and a share name. Device paths ("\\?\",
// "\\.\") are not folder paths of an installation.
bool IsAbsolutePath(const std::string& path);

enum class FolderCheck {
  kAccepted,
  kNotAbsolute,    // relative, root-relative ("\x"), drive-relative ("C:x") or a device path
  kDriveRoot,      // "X:\" or "\\server\share" itself
  kWindowsFolder,  // the Windows folder or anything below it, the system folders included
};

// Whether `folder` may be the folder of an installation (a home folder or a
// runtime component's folder). "." and ".." parts are resolved first; the
// Windows and system folders are compared with the folder in their long and
// short forms, ignoring letter case. The folder need not exist.
FolderCheck CheckInstallationFolder(const std::string& folder);

// Why a folder was refused, for the trace ("the root of a drive", ...); empty
// for kAccepted.
std::string FolderCheckText(FolderCheck check);
