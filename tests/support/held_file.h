// Files held open as another program holds them: without sharing, so that
// nobody else can open, replace or remove them until the handle is closed.
#pragma once

#include <windows.h>

#include <string>

#include "framework/scoped_handles.h"

// Opens the existing file at `path` without sharing, with `access`.
ScopedHandle HoldFile(const std::string& path, DWORD access = GENERIC_READ);
// Writes "held by another program" to `path` (making its folder first) and
// holds it, opened for reading and writing.
ScopedHandle HoldNewFile(const std::string& path);
