#include "deploy/bookkeeping.h"

#include <windows.h>

#include <cstdint>

#include "archive/package_contract.h"
#include "deploy/profile_text.h"
#include "deploy/text_lines.h"
#include "env/home_dir.h"
#include "env/registry_path.h"
#include "framework/file_io.h"
#include "framework/file_replacement.h"
#include "framework/file_status.h"
#include "framework/strings.h"
#include "trace/run_failures.h"

std::vector<std::string> TagLines;

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochInFileTime = 116444736000000000ULL;

uint32_t UnixSeconds(const FILETIME& time) {
  uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  if (ticks < kUnixEpochInFileTime) return 0;
  return static_cast<uint32_t>((ticks - kUnixEpochInFileTime) / 10000000ULL);
}

std::vector<RecordedTag> g_recordedTags;

// A real tag file holds a few hundred lines; a larger one is no tag file.
constexpr long long kMaxTagFileBytes = 1024 * 1024;
// The tag file that was refused as too large, so that it is reported once.
std::string g_tagFileRefused;

void LoadTagLines(const std::string& tagListPath) {
  if (!g_tagFileRefused.empty() && g_tagFileRefused == tagListPath) return;
  bool tooLarge = false;
  ReadTextLines(tagListPath, TagLines, kMaxTagFileBytes, &tooLarge);
  if (tooLarge) {
    g_tagFileRefused = tagListPath;
    // Nothing of the run is recorded: the run did not complete, and keeps its
    // package for the next one.
    TraceRunFailure(Format("Tag file refused, larger than %lld bytes: %s", kMaxTagFileBytes,
                           tagListPath.c_str()),
                    "tag file refused: " + tagListPath);
  }
}

// A record that did not reach the registry or LocalTag.dat: the run did not
// complete cleanly, and the trace says where the record is missing.
void TagNotWritten(const std::string& itemName, const std::string& where) {
  TraceRunFailure(
      Format("Could not write deployment tag %s to %s", itemName.c_str(), where.c_str()),
      "could not write deployment tag " + itemName + " to " + where);
}

// Sets one key of the profile file at `path` as WritePrivateProfileString
// would, but never in place: the file is read whole, changed in memory and put
// in place by the one-step replacement, so that a kill or a full disk leaves it
// as it was or with the key set, never cut short. A missing file is made; a
// file that cannot be read, or one in a form we do not write, is left alone.
bool UpdateProfileFile(const std::string& path, const std::string& section,
                       const std::string& key, const std::string& value) {
  std::string text;
  if (PathExists(path) && !ReadWholeFile(path, &text, WhileRead::kNoWriters)) return false;
  if (IsUtf16ProfileText(text)) return false;
  if (!SetProfileValue(&text, section, key, value)) return true;
  return ReplaceFileBytes(path, text) == Replacement::kDone;
}

}  // namespace

void ResetTagLines() {
  TagLines.clear();
  g_tagFileRefused.clear();
}

void ResetBookkeeping() {
  ResetTagLines();
  g_recordedTags.clear();
}

std::string MakeFileStamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    return std::string();
  }
  return ToUpperAscii(Format("%08x%08x", static_cast<unsigned>(data.nFileSizeLow),
                             static_cast<unsigned>(UnixSeconds(data.ftLastWriteTime))));
}

namespace {

// WriteDeploymentTag, with what RecordedTags notes about the item.
void WriteTag(const std::string& section, const std::string& itemName,
              const std::string& deployedPath, const std::string& tagValue, bool deployed) {
  const std::string keyPath = AppKeyPath(section, "Model_Svr");
  const std::string stamp = deployedPath.empty() ? std::string() : MakeFileStamp(deployedPath);
  const std::string data = deployedPath.empty() ? tagValue : tagValue + "-" + stamp;
  if (!RegWriteString(HKEY_LOCAL_MACHINE, keyPath, itemName, data)) {
    TagNotWritten(itemName, "HKEY_LOCAL_MACHINE" + keyPath);
  } else {
    g_recordedTags.push_back({section, itemName, data, deployed});
  }
  if (deployedPath.empty()) return;
  const std::string localTags = LocalTagPath();
  if (!UpdateProfileFile(localTags, section, itemName, stamp)) {
    TagNotWritten(itemName, localTags);
  }
}

// The record of one item, as the tag file lists it.
void RecordItem(char category, const std::string& itemName, const std::string& deployedPath,
                const std::string& tagListPath, bool deployed) {
  std::string value;
  if (FindTagValue(category, itemName, tagListPath, &value)) {
    WriteTag(TagSection(category), itemName, deployedPath, value, deployed);
  }
}

}  // namespace

std::string LocalTagPath() { return GetHomeDir("\\install\\") + "LocalTag.dat"; }

bool FindTagValue(char category, const std::string& itemName, const std::string& tagListPath,
                  std::string* value) {
  if (TagLines.empty()) LoadTagLines(tagListPath);
  const std::string key = TagKey(category, itemName);
  for (const std::string& line : TagLines) {
    const TagLine tagLine = ReadTagLine(line);
    if (tagLine.key != key) continue;
    *value = tagLine.value;
    return true;
  }
  return false;
}

void WriteDeploymentTag(const std::string& section, const std::string& itemName,
                        const std::string& deployedPath, const std::string& tagValue) {
  WriteTag(section, itemName, deployedPath, tagValue, true);
}

const std::vector<RecordedTag>& RecordedTags() { return g_recordedTags; }

std::vector<RecordedTag> RecordedNotDeployed() {
  std::vector<RecordedTag> items;  // the last record of each item, in first order
  for (const RecordedTag& tag : g_recordedTags) {
    bool known = false;
    for (RecordedTag& item : items) {
      if (item.section == tag.section && EqualsNoCase(item.item, tag.item)) {
        item = tag;
        known = true;
      }
    }
    if (!known) items.push_back(tag);
  }
  std::vector<RecordedTag> notDeployed;
  for (const RecordedTag& item : items) {
    if (!item.deployed) notDeployed.push_back(item);
  }
  return notDeployed;
}

void RecordDeployedFile(char category, const std::string& itemName,
                        const std::string& deployedPath, const std::string& tagListPath) {
  RecordItem(category, itemName, deployedPath, tagListPath, true);
}

void RecordItemNothingDeployed(char category, const std::string& itemName,
                               const std::string& deployedPath, const std::string& tagListPath) {
  RecordItem(category, itemName, deployedPath, tagListPath, false);
}
