// Where the tests find the build's programs and fixtures, and small file and
// registry helpers shared by unit and scenario tests.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "framework/file_status.h"  // PathExists
#include "framework/folder_walker.h"  // WalkState

// Folder of the running test program (build\bin).
std::string BinDir();
// build\fixtures.
std::string FixtureDir();

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Creates the folder and its parents.
bool MakeFolders(const std::string& path);
// Removes a file or a folder tree, clearing read-only bits; true when it is gone.
bool RemovePath(const std::string& path);
// The entries of an install trace's bytes, each without its line end and
// separator line.
std::vector<std::string> SplitTraceEntries(const std::string& bytes);

// The lines of a text (LF or CR LF ends; a text after the last line end is not
// a line).
std::vector<std::string> SplitLines(const std::string& text);

// An INI file's value as an inventory tool reads it (GetPrivateProfileString);
// "<none>" when it is not there.
std::string IniValue(const std::string& path, const std::string& section, const std::string& key);
// The bytes of a text of ASCII characters in UTF-16LE, without a byte-order mark.
std::string Utf16Bytes(const std::string& ascii);
// The keys of an INI file's section, in file order.
std::vector<std::string> IniKeys(const std::string& path, const std::string& section);

// The names in a folder (no dot entries), sorted.
std::vector<std::string> ListFolder(const std::string& folder);
// The same names in the order the directory search returns them, which is the
// order in which the steps walk a folder.
std::vector<std::string> ListFolderInSearchOrder(const std::string& folder);
// The names that FolderWalker gives for `folder` and `mask`, sorted, and in
// *states (when given) its state at each name in the order of the walk. Each
// entry's FullPath is checked: the folder, a backslash and the name.
std::vector<std::string> WalkFolder(const std::string& folder, const std::string& mask,
                                    std::vector<WalkState>* states = nullptr);
// Every path below `folder`, relative to it with '\\', folders ending in '\\'.
std::set<std::string> ListTree(const std::string& folder);

// A fresh folder of its own below the temporary folder for the object's
// lifetime, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with `name`.
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Registry helpers. Paths are without a leading backslash.
bool RegValueExists(HKEY root, const std::string& keyPath, const std::string& name);
std::string RegGetString(HKEY root, const std::string& keyPath, const std::string& name);
bool RegSetString(HKEY root, const std::string& keyPath, const std::string& name,
                  const std::string& value);
bool RegSetRaw(HKEY root, const std::string& keyPath, const std::string& name, DWORD type,
               const void* data, DWORD size);
void RegDeleteKeyTree(HKEY root, const std::string& keyPath);

// The value of an environment variable of this process; empty when it is not set.
std::string GetEnvironment(const std::string& name);

// Sets an environment variable for the object's lifetime, then puts back what
// was there before (the value, or no variable).
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const std::string& value);
  // Removes the variable for the object's lifetime.
  explicit ScopedEnvironment(const std::string& name);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Save();

  std::string name_;
  bool wasSet_ = false;
  std::string previous_;
};

// Runs a command line of a test's own tool (found by the system's search order)
// and waits for it at most two minutes; true when it started.
bool RunTestCommand(const std::string& commandLine);
