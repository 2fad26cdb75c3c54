// What a test compares before and after a run that must change nothing: every
// file below a folder with its bytes, and every value below a registry key with
// its type and data. A difference is told by name (added, removed, changed)
// rather than by printing every byte.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

// Relative path (or key path and value name) to what stands there.
using Snapshot = std::map<std::string, std::string>;

// Every file below `folder`, by its path relative to `folder` ('\\'), with its
// bytes, attributes and last-write time; every folder (ending in '\\') with its attributes. Host
// links are not followed. Empty for a missing folder.
Snapshot SnapshotFiles(const std::string& folder);

// Every value below HKEY `root`\`keyPath` (the 32-bit view of this test program),
// by "subkey path\\:value name", with its type and data; every key (ending in
// '\\') without. Empty for a missing key.
Snapshot SnapshotRegistry(HKEY root, const std::string& keyPath);

// Success when `after` holds what `before` holds; a failure names each entry
// added, removed or changed (at most 20 of them).
::testing::AssertionResult Unchanged(const Snapshot& before, const Snapshot& after);
