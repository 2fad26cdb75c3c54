// One string value of an open registry key, read and written: the routine that
// the application profile and the key-path reads and writes share; and the
// value read in Unicode, as the registry holds it.
#pragma once

#include <windows.h>

#include <string>

// Reads the REG_SZ value `name` of `key` into `text`. False, and `text` left as
// it was, when the value is missing, of another type or cannot be read. A value
// stored without its terminating zero is read in full; one with an inner zero
// ends there.
bool ReadStringValue(HKEY key, const std::string& name, std::string* text);

// Whether the value `name` of `key` holds exactly `size` bytes of `data` with
// the type `type`: then writing it again would change nothing.
bool ValueHolds(HKEY key, const std::string& name, DWORD type, const void* data, DWORD size);

// ReadStringValue in Unicode (RegQueryValueExW): the value as the registry
// holds it, before the ANSI code page has made anything of it.
bool ReadWideStringValue(HKEY key, const std::string& name, std::wstring* text);

// Writes `text` as the REG_SZ value `name` of `key`, its terminating zero
// included. A value that holds exactly that already is not written again, so
// that the key's time of last change stays as it is; that counts as written.
bool WriteStringValue(HKEY key, const std::string& name, const std::string& text);
