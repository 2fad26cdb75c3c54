// The bookkeeping scenarios' package and LocalTag.dat: a data archive of many
// files, each listed in package.tag, so that the data step writes a record per
// file; an earlier LocalTag.dat with records of earlier installations; and a
// reader of LocalTag.dat that tells a whole file from one cut short.
#pragma once

#include <map>
#include <string>

namespace scenario {

// The files of bookkeeping\qel_data.zip: d000.ini ... d299.ini.
constexpr int kBookkeepingDataFiles = 300;
std::string BookkeepingDataName(int i);

// The package (LayOutPackage) with bookkeeping\qel_data.zip and a package.tag
// that lists every one of its files ("D|d000.ini=1.0" ...).
void LayOutBookkeepingPackage();

// The records of a LocalTag.dat, by "<section>|<key>".
using LocalTagRecords = std::map<std::string, std::string>;

// A LocalTag.dat of earlier installations, as the profile functions write it:
// `kept` records in each of I_Data, D_Data and U_Data of items the package does
// not carry, and old values for the first `replaced` data files of the package.
std::string EarlierLocalTags(int kept, int replaced);

// Reads the records of LocalTag.dat's bytes; false when they are not a whole
// file of "[section]" and "key=value" lines, each ending in CR LF.
bool ReadLocalTagRecords(const std::string& bytes, LocalTagRecords* records);

// What is wrong with the records `now` of a LocalTag.dat that held `earlier`
// before a run whose data step wrote the stamps `written` (by data file name)
// to the registry: an earlier record missing or changed other than to the
// run's value, or a record that neither was there nor was written. Empty when
// nothing is.
std::string LocalTagMismatch(const LocalTagRecords& earlier, const LocalTagRecords& now,
                             const std::map<std::string, std::string>& written);

// The stamps the run wrote to HKLM\...\Model_Svr\D_Data, by value name (the
// text after the tag value's "-").
std::map<std::string, std::string> DataStampsInRegistry();

}  // namespace scenario
