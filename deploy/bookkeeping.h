// Deployment bookkeeping: every deployed item that package.tag lists gets its tag
// value (and, when a file was named, the file's size-and-time stamp) recorded under
// HKLM ...\Model_Svr\<letter>_Data and in HomeDir\install\LocalTag.dat.
#pragma once

#include <string>
#include <vector>

// The lines of the package's tag file, read by the first RecordDeployedFile call
// that finds the list empty, then kept for the rest of the run. A tag file over
// 1 MiB is refused: traced once, counted as a failure of the run, not read.
extern std::vector<std::string> TagLines;

// Empties TagLines, so that the next call reads the tag file again (tests).
void ResetTagLines();
// ResetTagLines, and forgets the records this run wrote (RecordedTags).
void ResetBookkeeping();

// The tag value that the tag file lists for "<category>|<ITEM NAME>" (the file
// read into TagLines as RecordDeployedFile reads it); false when none is listed.
bool FindTagValue(char category, const std::string& itemName, const std::string& tagListPath,
                  std::string* value);

// HomeDir\install\LocalTag.dat.
std::string LocalTagPath();

// Records one deployed item when the tag file lists "<category>|<ITEM NAME>".
// An empty deployedPath means no file was named: only the tag value is stored.
void RecordDeployedFile(char category, const std::string& itemName,
                        const std::string& deployedPath, const std::string& tagListPath);

// Records an item as RecordDeployedFile does where the step keeps the record
// although this run deployed nothing for the item (the help archive, recorded
// after a walk of a missing or empty help work folder): the same registry and
// LocalTag.dat records, but RecordedTags marks it as not deployed, so that the
// result file names it and nothing takes the record for an upgrade.
void RecordItemNothingDeployed(char category, const std::string& itemName,
                               const std::string& deployedPath, const std::string& tagListPath);

// Writes one record: the registry value always, LocalTag.dat only when
// deployedPath is not empty. LocalTag.dat keeps the form the system's profile
// functions give it (SetProfileValue), but is never rewritten in place: each
// record reads it whole and puts the changed file in its place in one step, so
// that after a kill it holds every record written before, and a full disk
// leaves it as it was. The install folder is not made. A write that fails is
// traced ("Could not write deployment tag <item> to <where>") and recorded as a
// failure of the run.
void WriteDeploymentTag(const std::string& section, const std::string& itemName,
                        const std::string& deployedPath, const std::string& tagValue);

// One registry record written in this run: the value `item` under
// Model_Svr\<section> holds `data`.
struct RecordedTag {
  std::string section;
  std::string item;
  std::string data;
  bool deployed = true;  // false: recorded by RecordItemNothingDeployed
};

// The records this run wrote to the registry, in the order written (the run's
// result file lists them).
const std::vector<RecordedTag>& RecordedTags();

// The items whose last record in this run was written although the run
// deployed nothing for them, in the order first recorded (names compared
// without case within a section).
std::vector<RecordedTag> RecordedNotDeployed();

// Size (low 32 bits) and last-write time (seconds since 1970 UTC, 32 bits) as
// sixteen upper-case hex digits; empty when the file's status cannot be read.
std::string MakeFileStamp(const std::string& path);
