/*
 * Flattens a folder tree or a registry key into a sorted map of text and compares two such maps.
 * The recursive helpers AddFiles and AddKey fill one shared map, passing down the prefix that goes
 * before each name. The home and profile variants take a full snapshot and then erase the entries
 * a run may change. StoppedRunPlaces takes its five snapshots on construction, so one object has
 * to be built before the run and another after it.
 */
#include "tests/support/snapshots.h"

#include <vector>

#include "framework/folder_walker.h"
#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

namespace {

void AddFiles(const std::string& folder, const std::string& prefix, Snapshot* out) {
  for (FolderWalker walker(folder); walker.State() != WalkState::kEnded; walker.Next()) {
    const std::string relative = prefix + walker.Name();
    const DWORD attributes = walker.Attributes();
    const std::string shown = "attributes " + std::to_string(attributes);
    // This test comes before the directory test because a link to a folder can carry both bits,
    // and descending into it could leave the tree or go round in a loop.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      (*out)[relative] = "link, " + shown;
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*out)[relative + "\\"] = shown;
      AddFiles(walker.FullPath(), relative + "\\", out);
    } else {
      WIN32_FILE_ATTRIBUTE_DATA data = {};
      GetFileAttributesExA(walker.FullPath().c_str(), GetFileExInfoStandard, &data);
      // Joins the two 32-bit halves of the FILETIME into one number: high 1 and low 5 give
      // 4294967301.
      const unsigned long long written =
          (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
          data.ftLastWriteTime.dwLowDateTime;
      (*out)[relative] = shown + ", written " + std::to_string(written) + ", bytes " +
                         ReadFileBytes(walker.FullPath());
    }
  }
}

void AddKey(HKEY root, const std::string& keyPath, const std::string& prefix, Snapshot* out) {
  ScopedRegKey key;
  // A key that cannot be opened adds nothing. One that opens gets an entry even without values,
  // and for the root key that entry's name is the empty string.
  if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) return;
  (*out)[prefix] = "";
  std::vector<char> name(16384);
  std::vector<BYTE> data(1 << 16);
  for (DWORD i = 0;; ++i) {
    // RegEnumValueA overwrites both lengths with the sizes it returned, so they are set back to
    // the full buffer sizes on each round.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(data.size());
    if (RegEnumValueA(key.get(), i, name.data(), &nameLength, nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
      break;
    }
    (*out)[prefix + ":" + std::string(name.data(), nameLength)] =
        "type " + std::to_string(type) + ", data " +
        std::string(reinterpret_cast<const char*>(data.data()), size);
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    if (RegEnumKeyExA(key.get(), i, name.data(), &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    const std::string sub(name.data(), nameLength);
    // Each subkey is opened by its full path from root. Below prefix "CfgApp\", subkey "Options"
    // gets prefix "CfgApp\Options\", and its value "X" is stored as "CfgApp\Options\:X".
    AddKey(root, keyPath + "\\" + sub, prefix + sub + "\\", out);
  }
}

}  // namespace

Snapshot SnapshotFiles(const std::string& folder) {
  Snapshot out;
  AddFiles(folder, "", &out);
  return out;
}

Snapshot SnapshotRegistry(HKEY root, const std::string& keyPath) {
  Snapshot out;
  AddKey(root, keyPath, "", &out);
  return out;
}

Snapshot SnapshotHomeFiles(const std::string& home) {
  Snapshot files = SnapshotFiles(home);
  for (auto at = files.begin(); at != files.end();) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "debug\app_log.txt" is dropped, "old\debug\app_log.txt" stays. The two folder names must
    // match whole, so a file inside those folders is still compared.
    const bool skipped = at->first.rfind("debug\\app_log.", 0) == 0 || at->first == "Temp\\" ||
                         at->first == "Temp\\qel_inst\\";
    // erase invalidates the iterator it is given and returns the next one, so the loop steps
    // forward itself only when the entry is kept.
    at = skipped ? files.erase(at) : std::next(at);
  }
  return files;
}

Snapshot SnapshotProfileValues() {
  Snapshot values = SnapshotRegistry(HKEY_CURRENT_USER, "Software\\QelConfigurator");
  for (auto at = values.begin(); at != values.end();) {
    // Entries for keys go, the root's empty name included, so a new key without values does not
    // count as a difference.
    const bool key = at->first.empty() || at->first.back() == '\\';
    const bool channel = at->first == "CfgApp\\Options\\:SalesChannel_Login" ||
                         at->first == "CfgApp\\Options\\:SalesChannel";
    at = key || channel ? values.erase(at) : std::next(at);
  }
  return values;
}

::testing::AssertionResult Unchanged(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> differences;
  for (const auto& entry : before) {
    const auto now = after.find(entry.first);
    if (now == after.end()) {
      differences.push_back("removed: " + entry.first);
    } else if (now->second != entry.second) {
      differences.push_back("changed: " + entry.first);
    }
  }
  // The first pass cannot see names that only the later snapshot has, so a second one looks for
  // those alone; a changed entry is therefore told once.
  for (const auto& entry : after) {
    if (before.count(entry.first) == 0) differences.push_back("added: " + entry.first);
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << differences.size() << " difference(s):";
  // The heading counts all differences while the list stops at 20: with 25, it says 25 and names
  // the first 20.
  for (size_t i = 0; i < differences.size() && i < 20; ++i) failure << "\n  " << differences[i];
  return failure;
}

StoppedRunPlaces::StoppedRunPlaces(const std::string& homeFolder, const std::string& packageFolder)
    : home(SnapshotHomeFiles(homeFolder)),
      trilogy(SnapshotFiles("C:\\Trilogy")),
      machine(SnapshotRegistry(HKEY_LOCAL_MACHINE, "Software\\QelConfigurator")),
      profile(SnapshotProfileValues()),
      package(SnapshotFiles(packageFolder)) {
  package.erase("qel_inst.trc");
}

::testing::AssertionResult Unchanged(const StoppedRunPlaces& before, const StoppedRunPlaces& after) {
  const struct {
    const char* place;
    const Snapshot& before;
    const Snapshot& after;
  } places[] = {{"home folder", before.home, after.home},
                {"Trilogy folders", before.trilogy, after.trilogy},
                {"machine-wide values", before.machine, after.machine},
                {"profile", before.profile, after.profile},
                {"package folder", before.package, after.package}};
  std::string changed;
  for (const auto& place : places) {
    // The loop goes on after a place that differs, so one failure tells about every changed place.
    const ::testing::AssertionResult same = Unchanged(place.before, place.after);
    if (!same) changed += std::string(place.place) + ": " + same.message() + "\n";
  }
  if (changed.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << changed;
}

