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

// What a run that stops before its first change must leave as it was, below
// the home folder `home`: every file and folder but the application log, which
// gets the run's start-up lines before any check, and the (empty) folders that
// hold the run's work root.
Snapshot SnapshotHomeFiles(const std::string& home);

// Every value of the application profile (HKCU) but the sales channel, which
// every run that found the main installation records.
Snapshot SnapshotProfileValues();

// Success when `after` holds what `before` holds; a failure names each entry
// added, removed or changed (at most 20 of them).
::testing::AssertionResult Unchanged(const Snapshot& before, const Snapshot& after);

// Everything a run that stops before its first change must leave as it was:
// the home folder `home` (SnapshotHomeFiles), the Trilogy folders below
// C:\Trilogy, the application's machine-wide values, its profile
// (SnapshotProfileValues) and the package folder `package` but its trace.
struct StoppedRunPlaces {
  StoppedRunPlaces(const std::string& home, const std::string& package);
  Snapshot home, trilogy, machine, profile, package;
};

// Success when each place of `after` holds what it held `before`; a failure
// names the places that changed and how.
::testing::AssertionResult Unchanged(const StoppedRunPlaces& before, const StoppedRunPlaces& after);

