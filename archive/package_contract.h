// The package contract: what an upgrade package holds and what the installer
// does with each part of it. The eleven archives of the package folder and the
// archives nested in install.zip and in the price-list archive; the names the
// install-files step takes, what it does with each and where each goes; the
// model tables and the rule that finds a model archive's folder; the category
// letters and the key form under which items are looked up in package.tag; the
// checksum file that lists every file the builder wrote. The installer's steps
// read these tables, and the package builder builds and checks by them.
// Portable (no Windows headers).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// ---- Archives ---------------------------------------------------------------

// What an archive of the package folder feeds.
enum class ArchiveRole {
  kInstall,    // install.zip: the install-files step, the nested archives
  kData,       // qel_data.zip: every entry into HomeDir\bin, category D
  kModel,      // model.zip: one model archive per model folder, category C
  kSupport,    // support.zip: every entry into the Trilogy Lib folder, category S
  kPriceList,  // plist_data.zip: the price lists for the loader
  kRuntime,    // the six Trilogy runtime archives: files into a component folder
};

// The archives of the package folder, in the installer's unpack order (which is
// also the order in which a clean run deletes them).
enum class PackageArchiveId {
  kInstall,
  kData,
  kModel,
  kSupport,
  kPriceList,
  kEngsvr,
  kLib,
  kScbkbone,
  kScdgmsvr,
  kScfrmsvr,
  kSbwizsrv,
};

struct PackageArchive {
  const char* fileName;     // in the package folder: "install.zip"
  const char* stagingName;  // its folder in the builder's staging tree: "install"
  ArchiveRole role;
  char category;            // tag letter of its items; 0 where it depends on the name
  const char* destination;  // where its entries go, as the package check reports it
};

constexpr size_t kPackageArchiveCount = 11;
extern const PackageArchive kPackageArchives[kPackageArchiveCount];

const PackageArchive& GetPackageArchive(PackageArchiveId id);

// The archive of that staging folder or file name (case ignored); null
// for none.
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

// The archives of install.zip: four unpacked right after it, in this order,
// then the product help, unzipped into HomeDir\bin by its own step.
enum class InstallNestedId { kCfgApp, kPlstadmn, kHelp, kBitmap, kProductHelp };
constexpr size_t kInstallNestedCount = 5;
extern const NestedArchive kInstallNestedArchives[kInstallNestedCount];
const NestedArchive& GetInstallNested(InstallNestedId id);

// The members of the price-list archive: the two lists for the loader and the
// template copy.
enum class PriceListMemberId { kNpl, kApl, kTemplate };
constexpr size_t kPriceListMemberCount = 3;
extern const NestedArchive kPriceListMembers[kPriceListMemberCount];
const NestedArchive& GetPriceListMember(PriceListMemberId id);

// The nested archive of that staging folder or file name (case ignored);
// null for none.
const NestedArchive* FindNestedArchive(const NestedArchive* table, size_t count,
                                       const std::string& name);
const NestedArchive* FindInstallNested(const std::string& name);
const NestedArchive* FindPriceListMember(const std::string& name);

// What the run writes when the package lacks the price-list archive under both
// of its names, and when install.zip lacks the product help.
extern const char kPriceListMissingText[];
extern const char kProductHelpMissingText[];

// ---- Install rows -----------------------------------------------------------

// What the install-files step does with an entry of install.zip.
enum class InstallAction {
  kCopy,              // copied (a folder with its tree)
  kCopyAndRegister,   // copied, then registered with regsvr32
  kInstallMsxml,      // the MSXML package, installed with msiexec; not copied
  kInstallSoap,       // the SOAP package, installed with msiexec; not copied
  kCfgAppVersion,     // version values of the configuration program; not copied
  kPlstAdmnVersion,   // version values of the price-list administration; not copied
  kMergeLoaderReg,    // loader lines rewritten, merged with regedit, copied
  kMergeReg,          // merged with regedit as shipped, copied
  kPriceListTemplate, // copied into HomeDir\data\ref\template, category P
  kRunVcRuntime,      // the runtime installer is run; not copied
};

// Where a row's copy goes.
enum class InstallPlace {
  kNone,               // the row does not copy
  kHomeBin,            // HomeDir\bin
  kPriceListTemplate,  // HomeDir\data\ref\template
  kSystem32,           // <Windows>\System32
};

struct InstallRow {
  const char* name;      // compared with the entry's name, case ignored
  InstallAction action;
  InstallPlace place;
  const char* copiedAs;  // the copy's fixed spelling ("MQEnv.ini"); null: the name as found
  char category;         // tag letter under which the copy is recorded; 0: none
};

// The copies in HomeDir\bin that the closing block of the step takes up after
// the walk: the configuration server registered, the registry file that marks
// it safe merged, and the SOAP header handler registered while COM lacks it.
extern const char kConfigServerFile[];    // "tqconfig.dll"
extern const char kSafeMarkRegFile[];     // "actsafe.reg"
extern const char kSoapHandlerFile[];     // "kvrsoapheaderhandler.dll"

// Every row, in the order the step tests them. The names are distinct.
constexpr size_t kInstallRowCount = 47;
extern const InstallRow kInstallRows[kInstallRowCount];

// The row that takes an entry of install.zip (case ignored); null when no
// row does.
const InstallRow* FindInstallRow(const std::string& name);

// True when the row copies the entry (a folder entry is then copied whole).
bool InstallRowCopies(const InstallRow& row);

// The folder of a place below its base: "\bin" and "\data\ref\template" below
// the home folder, "\System32" below the Windows folder; empty for kNone.
const char* InstallPlaceSubPath(InstallPlace place);

// The name the copy of the entry `found` gets: the row's fixed spelling, or the
// name as found.
std::string InstallCopyName(const InstallRow& row, const std::string& found);

// The path the row copies the entry `found` to, with the home folder and the
// Windows folder given as texts (the package check passes "HomeDir" and
// "<Windows>"); empty for rows that do not copy.
std::string InstallRowDestination(const InstallRow& row, const std::string& found,
                                  const std::string& homeDir, const std::string& windowsDir);

// ---- Model tables -----------------------------------------------------------

// One row of a model table: a model archive's name and the folder it goes to
// below HomeDir\config.
struct ModelDirRow {
  const char* archive;
  const char* folder;
};

// The current product lines (22 rows) and the obsolete ones (35 rows). No
// folder name is in both tables.
constexpr size_t kModelDirCount = 22;
constexpr size_t kObsoleteModelDirCount = 35;
extern const ModelDirRow ModelDirTable[kModelDirCount];
extern const ModelDirRow ObsoleteModelDirTable[kObsoleteModelDirCount];

// The row of ModelDirTable that takes a model archive's file name: the part
// before the first "." with one final digit 1-9 dropped, plus ".ZIP", compared
// with the archive names ignoring ASCII case. Null when no row matches.
const ModelDirRow* FindModelDirRow(const std::string& fileName);

// ---- package.tag ------------------------------------------------------------

extern const char kPackageTagFile[];  // "package.tag"

// The category letters under which the steps record their items: the
// install-files step's copies, the four nested archives and the product help
// (I), the price-list template (P), and the entries of the archives of the same
// name (kPackageArchives carries them).
constexpr char kInstallCategory = 'I';
constexpr char kPriceListCategory = 'P';
constexpr char kDataCategory = 'D';
constexpr char kModelCategory = 'C';
constexpr char kSupportCategory = 'S';
constexpr char kEngsvrCategory = 'U';
constexpr char kLibCategory = 'V';
constexpr char kScbkboneCategory = 'W';
constexpr char kScdgmsvrCategory = 'X';
constexpr char kScfrmsvrCategory = 'Y';
constexpr char kSbwizsrvCategory = 'Y';

// The key under which an item is looked up: "<letter>|<NAME>", the name with
// its ASCII letters upper-cased.
std::string TagKey(char category, const std::string& itemName);

// The line that lists an item with its tag value, as a package carries it:
// "<letter>|<name>=<value>", the name in its own spelling.
std::string TagLineFor(char category, const std::string& itemName, const std::string& value);

// The section (registry key and LocalTag.dat section) of a category: "I_Data".
std::string TagSection(char category);

// A line of package.tag as the lookup reads it, upper-cased: the key is the
// text before the first "=", the tag value the text after it up to the next "="
// or the end.
struct TagLine {
  std::string key;
  std::string value;
};
TagLine ReadTagLine(const std::string& line);

// ---- package.sha256 ---------------------------------------------------------

// The checksum file of the package folder, in the form of sha256sum: one line
// per file the package builder wrote there, 64 lower-case hexadecimal digits of
// its SHA-256, two blanks and the file name. The installer checks every file it
// lists before its first change; a package made by hand may have none.
extern const char kPackageChecksumFile[];  // "package.sha256"

// The largest checksum file read (a package folder holds some twenty files).
constexpr size_t kMaxChecksumFileSize = 64 * 1024;

struct ChecksumLine {
  std::string digest;  // 64 hexadecimal digits, lower-cased
  std::string name;    // a file of the package folder
};

// The line for a file: "<digest>  <name>".
std::string ChecksumLineFor(const std::string& digest, const std::string& name);

// Reads one line (its line end dropped, a final carriage return too) as
// sha256sum writes it: the digest in either case, then two blanks, or a blank
// and "*" (binary mode), then the name. False for any other line and for a name
// that is not a plain file name of the package folder (a path, "." or "..",
// or empty).
bool ReadChecksumLine(const std::string& line, ChecksumLine* out);

// A line of a checksum file's text: its number (from 1) and its text, the line
// feed dropped (a carriage return before it kept, as ReadChecksumLine takes it).
struct NumberedLine {
  size_t number;
  std::string text;
};

// The lines of a checksum file's text in order, empty ones passed over.
std::vector<NumberedLine> ChecksumTextLines(const std::string& text);

// The lines of a checksum file's text in order; empty lines are passed over.
// False, with `lines` holding those before it and `badLine` the number (from 1)
// of the first line ReadChecksumLine refuses.
bool ReadChecksumText(const std::string& text, std::vector<ChecksumLine>* lines, size_t* badLine);

// ---- package.ini ------------------------------------------------------------

// The package's own name and version, when its builder gave them: a small INI
// file of its own beside package.tag (whose readers take every line for an
// item), read by the installer for its result file and its per-user settings.
//
//   [Package]
//   Name=Qel Configurator upgrade
//   Version=5.2.1
extern const char kPackageIdentityFile[];  // "package.ini"

struct PackageIdentity {
  std::string name;     // empty when not given
  std::string version;  // empty when not given
  bool Given() const { return !name.empty() || !version.empty(); }
};

// The longest name or version a package carries.
constexpr size_t kPackageIdentityMaxLength = 64;

// Why `value` cannot stand as a package's name or version; empty when it can:
// 1 to 64 printable ASCII characters, no blank at either end.
std::string PackageIdentityValueProblem(const std::string& value);

// How a message names the package: "Qel upgrade, version 5.2.1", "Qel upgrade",
// "version 5.2.1".
std::string PackageIdentityLabel(const PackageIdentity& identity);

// The file's text, CR LF line ends; the Name and Version lines only when given.
std::string PackageIdentityText(const PackageIdentity& identity);

// The identity in the file's text: Name and Version of section [Package] (both
// names without case, blanks around them and their values dropped); any other
// line is passed over, and so is a value PackageIdentityValueProblem refuses.
PackageIdentity ReadPackageIdentity(const std::string& text);

// ReadPackageIdentity of the file at `path`; none when the file is missing,
// cannot be read or is larger than 64 KiB (*readable false then, when given).
PackageIdentity ReadPackageIdentityFile(const std::string& path, bool* readable = nullptr);

// ---- Programs ---------------------------------------------------------------

// The three programs of the package folder: the installer and the two zip
// libraries it binds at start-up, each with the entry point it resolves by
// name. All three are 32-bit (i386) Windows files built together. Constant, so
// that the installer's bindings can be initialised from it before start-up.
struct PackageProgram {
  const char* fileName;    // "DUNZIP32.DLL", as its version resource names it too
  const char* entryPoint;  // the library's entry point; null for the installer
};

enum class PackageProgramId { kInstaller, kUnzipLibrary, kZipLibrary };
constexpr size_t kPackageProgramCount = 3;
inline constexpr PackageProgram kPackageProgramFiles[kPackageProgramCount] = {
    {"qel_inst.exe", nullptr},
    {"DUNZIP32.DLL", "dunzip"},
    {"DZIP32.DLL", "dzip"},
};

constexpr const PackageProgram& GetPackageProgram(PackageProgramId id) {
  return kPackageProgramFiles[static_cast<size_t>(id)];
}
