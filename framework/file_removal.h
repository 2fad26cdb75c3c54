// Removing files, links and the contents of folders without a message: a file
// whatever its read-only bit, a link itself and never what it points to, and a
// folder's contents with its plain files several at a time.
//
// Under Wine, which follows a link to a folder on every removal, such a link
// cannot be removed by a Windows program: it stays, and so does the folder that
// holds it.
#pragma once

#include <string>

// Removes a file, clearing its read-only bit first, or a link itself. True when
// it is gone.
bool ForceRemoveFile(const std::string& path);

// Removes a link itself, never what it points to. True when nothing is at
// `path` afterwards; false for a link to a folder that the system will not
// remove as a link (Wine).
bool RemoveLink(const std::string& path);

// Clears the read-only bit of an existing file; false when its attributes
// cannot be read or written back.
bool ClearReadOnly(const std::string& path);

// Removes a file, link or folder tree without a message and without moving the
// current folder; true when it is gone.
bool RemoveKeepingCurrentFolder(const std::string& path);

// Removes everything below the folder `folder` (a full path) without a message,
// each entry as the directory search describes it: a link goes as a link, a
// folder with its contents, the plain files several at a time at the end. The
// folder itself stays.
void RemoveFolderContents(const std::string& folder);
