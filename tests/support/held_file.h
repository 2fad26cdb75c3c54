// Files held open as another program holds them: by default without sharing,
// so that nobody else can open, replace or remove them until the handle is
// closed; or as a reader that lets others share the file.
#pragma once

#include <windows.h>

#include <string>

#include "framework/scoped_handles.h"

// Opens the existing file at `path` with `access`, sharing it as `sharing`
// allows (FILE_SHARE_* bits; none by default).
ScopedHandle HoldFile(const std::string& path, DWORD access = GENERIC_READ, DWORD sharing = 0);
// Writes "held by another program" to `path` (making its folder first) and
// holds it, opened for reading and writing.
ScopedHandle HoldNewFile(const std::string& path);
