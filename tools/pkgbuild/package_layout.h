// The package as the installer reads it: the eleven archives of the package
// folder and the staging folders they are built from, the archives nested in
// install.zip and in the price-list archive, the names the install-files step
// takes and where each goes, the model folders, and the category letters under
// which the installer looks items up in package.tag. qel_pack builds by these
// tables and checks by them. Portable (no Windows headers).
#pragma once

#include <string>
#include <vector>

// What an archive of the package folder feeds.
enum class ArchiveRole {
  kInstall,    // install.zip: the install-files step, the nested archives
  kData,       // qel_data.zip: every entry into HomeDir\bin, category D
  kModel,      // model.zip: one model archive per model folder, category C
  kSupport,    // support.zip: every entry into the Trilogy Lib folder, category S
  kPriceList,  // plist_data.zip: the price lists for the loader
  kRuntime,    // the six Trilogy runtime archives: files into a component folder
};

struct PackageArchive {
  const char* fileName;     // in the package folder: "install.zip"
  const char* stagingName;  // its folder in STAGING and its manifest section: "install"
  ArchiveRole role;
  char category;            // tag letter of its items; 0 where it depends on the name
  const char* destination;  // where its entries go, as the check reports it
};

// In the installer's unpack order.
extern const PackageArchive kPackageArchives[11];

// The archive of that staging folder or file name (no case); null for none.
const PackageArchive* FindArchiveByStagingName(const std::string& name);

// The price-list archive also answers to its 8.3 name.
extern const char kPriceListShortName[];  // "plist_da.zip"

// An archive inside install.zip or inside the price-list archive.
struct NestedArchive {
  const char* fileName;     // as the installer opens it: "cfgapp.zip"
  const char* stagingName;  // its folder in STAGING/install or STAGING/plist_data
  const char* onlyMember;   // the one member the installer takes, or null for all
  bool encrypted;           // written with the pass phrase (the loader's lists are not)
  const char* use;          // what the installer does with it, as the check reports it
};

// The five archives of install.zip: four unpacked right after it, the product
// help unzipped into HomeDir\bin.
extern const NestedArchive kInstallNestedArchives[5];
// The three members of the price-list archive.
extern const NestedArchive kPriceListMembers[3];

// The nested archive of that staging folder or file name (no case); null for none.
const NestedArchive* FindNestedArchive(const NestedArchive* table, size_t count,
                                       const std::string& name);
const NestedArchive* FindInstallNested(const std::string& name);
const NestedArchive* FindPriceListMember(const std::string& name);

// What the install-files step does with an entry of install.zip.
enum class InstallAction {
  kCopy,              // copied (a folder with its tree)
  kCopyAndRegister,   // copied, then registered with regsvr32
  kInstallMsi,        // installed with msiexec; not copied
  kVersionValues,     // read for version values; not copied
  kMergeLoaderReg,    // loader lines rewritten, merged with regedit, copied
  kMergeReg,          // merged with regedit, copied
  kPriceListTemplate, // copied into HomeDir\data\ref\template, category P
  kRunVcRuntime,      // the runtime installer is run; not copied
};

struct InstallRow {
  const char* name;
  InstallAction action;
};

// The row that takes an entry of install.zip (no case); null when no row does.
const InstallRow* FindInstallRow(const std::string& name);
// Every row, in the order the step tests them.
const std::vector<InstallRow>& InstallRows();
// Where the row puts the entry named `name` (its spelling as found): a path
// beginning "HomeDir\", "<Windows>\System32\", or a text saying what is done
// instead of a copy.
std::string InstallRowUse(const InstallRow& row, const std::string& name);
// The path the row copies the entry to, beginning "HomeDir\" or
// "<Windows>\System32\"; empty for rows that do not copy.
std::string InstallRowDestination(const InstallRow& row, const std::string& name);
// True when the row copies the entry (a folder entry is then copied whole).
bool InstallRowCopies(const InstallRow& row);
// The tag letter under which the row's copy is recorded; 0 for rows that record
// nothing.
char InstallRowCategory(const InstallRow& row);

// The model folder (below HomeDir\config) that a model archive's file name goes
// to, as the installer decides it: the stem before the first dot, one final
// digit 1-9 dropped, ".ZIP" appended and looked up without case. Empty when no
// model folder takes it.
std::string ModelFolderForArchive(const std::string& fileName);
// The current model folders, in the installer's table order.
const std::vector<std::string>& ModelFolders();

// The key the installer looks up in package.tag: "<letter>|<NAME>", the name
// upper-cased (ASCII letters).
std::string TagKey(char category, const std::string& name);
std::string UpperAscii(std::string text);
bool EqualNoCase(const std::string& a, const std::string& b);

// Why a staged name cannot travel in a package, or empty when it can: not plain
// printable ASCII (the installer reads names in the ANSI code page), or a name
// Windows cannot hold or that would leave the destination. `zipName` is the
// name as stored ('/' between folders).
std::string NameProblem(const std::string& zipName);
