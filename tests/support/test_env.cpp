#include "tests/support/test_env.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "framework/command_line.h"
#include "framework/file_io.h"
#include "framework/scoped_handles.h"

std::string BinDir() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir = path;
  // Cuts the file name: "C:\build\bin\tests.exe" gives "C:\build\bin".
  return dir.substr(0, dir.rfind('\\'));
}

std::string FixtureDir() {
  std::string bin = BinDir();
  // Swaps the last folder for its sibling: "C:\build\bin" gives "C:\build\fixtures".
  return bin.substr(0, bin.rfind('\\')) + "\\fixtures";
}

bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, &bytes);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  // Opening a read-only file for writing fails, so its attributes are reset first. For a file that
  // does not exist yet this call fails, which does not matter.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ScopedFile f(fopen(path.c_str(), "wb"));
  if (!f) return false;
  return fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

bool MakeFolders(const std::string& path) {
  if (path.empty() || FolderExists(path)) return true;
  size_t slash = path.rfind('\\');
  // In "C:\a" the backslash is at index 2, so the recursion stops before the drive itself. In
  // "C:\a\b" the last one is at index 4, so "C:\a" is made first.
  if (slash != std::string::npos && slash > 2) MakeFolders(path.substr(0, slash));
  // CreateDirectoryA also fails when the folder is already there, for instance made by another
  // process since the first check; the second look counts that as success.
  return CreateDirectoryA(path.c_str(), nullptr) || FolderExists(path);
}

bool RemovePath(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return true;
  // Deleting a read-only file or folder is refused, so the bit is cleared before either call.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (a & FILE_ATTRIBUTE_DIRECTORY) {
    // RemoveDirectoryA takes only an empty folder, so the contents go first. Nothing here tests
    // for links; a tree that holds host links needs RemoveHostLinksBelow beforehand.
    for (const std::string& name : ListFolder(path)) RemovePath(path + "\\" + name);
    RemoveDirectoryA(path.c_str());
  } else {
    DeleteFileA(path.c_str());
  }
  // The answer comes from looking again, not from the delete calls. A file that stays deep in the
  // tree keeps its parents in place, so it makes the outermost result false.
  return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> SplitTraceEntries(const std::string& bytes) {
  const std::string separator = "\r\n------------------------\r\n";
  std::vector<std::string> entries;
  size_t start = 0;
  // An entry counts only once its separator follows: bytes holding "A", a separator and "B" give
  // just "A".
  for (size_t found; (found = bytes.find(separator, start)) != std::string::npos;
       start = found + separator.size()) {
    entries.push_back(bytes.substr(start, found - start));
  }
  return entries;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb\nc" gives "a" and "b"; the "c" has no line end and is left out.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string IniValue(const std::string& path, const std::string& section, const std::string& key) {
  char value[4096] = {};
  // The default text tells a missing key from one with an empty value, which gives "". A value
  // longer than 4095 characters is cut to fit the buffer.
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", value, sizeof(value), path.c_str());
  return value;
}

std::vector<std::string> IniKeys(const std::string& path, const std::string& section) {
  char keys[16384] = {};
  DWORD length = GetPrivateProfileStringA(section.c_str(), nullptr, "", keys, sizeof(keys), path.c_str());
  std::vector<std::string> out;
  // Without a key name the call returns all key names, each ended by a null character, with one
  // more null after the last. Stepping by length plus one reaches the next name, and an empty name
  // ends the list.
  for (const char* key = keys; key < keys + length && *key; key += strlen(key) + 1) out.push_back(key);
  return out;
}

std::string Utf16Bytes(const std::string& ascii) {
  std::string bytes;
  // An ASCII character's UTF-16LE unit is its own byte followed by zero: "A" becomes 41 00. Other
  // characters would need a real conversion.
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names = ListFolderInSearchOrder(folder);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ListFolderInSearchOrder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  ScopedFind find(FindFirstFileA((folder + "\\*").c_str(), &data));
  if (!find) return names;
  do {
    std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find.get(), &data));
  return names;
}

std::vector<std::string> WalkFolder(const std::string& folder, const std::string& mask,
                                    std::vector<WalkState>* states) {
  std::vector<std::string> names;
  for (FolderWalker walker(folder, mask); walker.State() != WalkState::kEnded; walker.Next()) {
    EXPECT_EQ(walker.FullPath(), folder + "\\" + walker.Name());
    names.push_back(walker.Name());
    if (states) states->push_back(walker.State());
  }
  // Only the names are sorted, so an index into them does not match the same index in *states.
  std::sort(names.begin(), names.end());
  return names;
}

bool RegValueExists(HKEY root, const std::string& keyPath, const std::string& name) {
  ScopedRegKey key;
  if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) return false;
  // With no buffers the query only asks whether the value exists, so an empty value counts as
  // well.
  return RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string RegGetString(HKEY root, const std::string& keyPath, const std::string& name) {
  ScopedRegKey key;
  if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) return "<no key>";
  char data[4096] = {};
  // One byte is held back, so the zeroed buffer always ends the text even if the value was stored
  // without a terminator. Data over 4095 bytes makes the query fail and gives "<no value>".
  DWORD size = sizeof(data) - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data),
                       &size) != ERROR_SUCCESS) {
    return "<no value>";
  }
  return std::string(data);
}

bool RegSetRaw(HKEY root, const std::string& keyPath, const std::string& name, DWORD type,
               const void* data, DWORD size) {
  ScopedRegKey key;
  if (RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.receive(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExA(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
         ERROR_SUCCESS;
}

bool RegSetString(HKEY root, const std::string& keyPath, const std::string& name,
                  const std::string& value) {
  // The size of REG_SZ data includes the terminating null, hence the plus one.
  return RegSetRaw(root, keyPath, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

void RegDeleteKeyTree(HKEY root, const std::string& keyPath) {
  RegDeleteTreeA(root, keyPath.c_str());
  RegDeleteKeyA(root, keyPath.c_str());
}

bool RunTestCommand(const std::string& commandLine) {
  return RunProcess(std::string(), commandLine, ProcessWait::kEndAtBound, 120000).started;
}

std::string GetEnvironment(const std::string& name) {
  // Asked without a buffer, the call returns the size with the null; with one, the length without
  // it. For "abc" that is 4, then 3, and the resize drops the null. If the value grew in between,
  // the result is empty.
  DWORD size = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (size == 0) return std::string();
  std::string value(size, '\0');
  DWORD length = GetEnvironmentVariableA(name.c_str(), &value[0], size);
  value.resize(length < size ? length : 0);
  return value;
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value)
    : name_(name) {
  Save();
  SetEnvironmentVariableA(name.c_str(), value.c_str());
}

ScopedEnvironment::ScopedEnvironment(const std::string& name) : name_(name) {
  Save();
  SetEnvironmentVariableA(name.c_str(), nullptr);
}

void ScopedEnvironment::Save() {
  // A zero size alone does not prove that the variable is missing, so the error code decides, and
  // a stale one must be cleared first. wasSet_ keeps an empty variable apart from none, since
  // GetEnvironment returns "" for both.
  SetLastError(ERROR_SUCCESS);
  wasSet_ = GetEnvironmentVariableA(name_.c_str(), nullptr, 0) != 0 ||
            GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  previous_ = GetEnvironment(name_);
}

ScopedEnvironment::~ScopedEnvironment() {
  SetEnvironmentVariableA(name_.c_str(), wasSet_ ? previous_.c_str() : nullptr);
}

namespace {

void AddTree(const std::string& folder, const std::string& prefix, std::set<std::string>* out) {
  // A folder "b" holding a file "c" gives "b\" and "b\c", so empty folders show up too.
  for (const std::string& name : ListFolder(folder)) {
    const std::string path = folder + "\\" + name;
    if (FolderExists(path)) {
      out->insert(prefix + name + "\\");
      AddTree(path, prefix + name + "\\", out);
    } else {
      out->insert(prefix + name);
    }
  }
}

}  // namespace

std::set<std::string> ListTree(const std::string& folder) {
  std::set<std::string> out;
  AddTree(folder, "", &out);
  return out;
}

ScratchFolder::ScratchFolder() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  static unsigned counter = 0;
  // The process id separates test programs running at once, the counter separates folders within
  // one. Ids are reused over time, so a leftover of the same name is removed before the folder is
  // made.
  path_ = std::string(temp) + "qel_scratch_" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(++counter);
  RemovePath(path_);
  MakeFolders(path_);
}

ScratchFolder::~ScratchFolder() { RemovePath(path_); }
