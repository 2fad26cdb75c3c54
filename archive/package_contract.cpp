#include "archive/package_contract.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "deploy/text_lines.h"
#include "framework/paths.h"
#include "framework/strings.h"

// GetPackageArchive uses the id as an index, so the rows must stand in the order of
// PackageArchiveId. The same holds for the two nested tables and their ids. A table with more rows
// than its count does not compile; one with fewer ends in zeroed rows whose null names the
// searches would still compare. The last column is not a path in every row, as the price list's
// shows.
const PackageArchive kPackageArchives[kPackageArchiveCount] = {
    {"install.zip", "install", ArchiveRole::kInstall, 0, "HomeDir\\bin"},
    {"qel_data.zip", "qel_data", ArchiveRole::kData, kDataCategory, "HomeDir\\bin"},
    {"model.zip", "model", ArchiveRole::kModel, kModelCategory, "HomeDir\\config"},
    {"support.zip", "support", ArchiveRole::kSupport, kSupportCategory, "<Trilogy Lib>"},
    {"plist_data.zip", "plist_data", ArchiveRole::kPriceList, 0, "the price-list loader"},
    {"engsvr.zip", "engsvr", ArchiveRole::kRuntime, kEngsvrCategory, "<Trilogy EngSvr>"},
    {"lib.zip", "lib", ArchiveRole::kRuntime, kLibCategory, "<Trilogy Lib>"},
    {"scbkbone.zip", "scbkbone", ArchiveRole::kRuntime, kScbkboneCategory, "<Trilogy SCBackbone>"},
    {"scdgmsvr.zip", "scdgmsvr", ArchiveRole::kRuntime, kScdgmsvrCategory, "<Trilogy SCDiagramServer>"},
    {"scfrmsvr.zip", "scfrmsvr", ArchiveRole::kRuntime, kScfrmsvrCategory, "<Trilogy SCFormServer>"},
    {"sbwizsrv.zip", "sbwizsrv", ArchiveRole::kRuntime, kSbwizsrvCategory, "<Trilogy DUDudazuDod>"},
};

// The first eight characters of "plist_data" with the extension kept. FindArchiveByStagingName
// does not match this form, so it has to be tested for separately.
const char kPriceListShortName[] = "plist_da.zip";

// The third column is null for the two help archives, so it must be tested before it is used as a
// string.
const NestedArchive kInstallNestedArchives[kInstallNestedCount] = {
    {"cfgapp.zip", "cfgapp", "cfgapp.exe", true, "unpacked right after install.zip"},
    {"plstadmn.zip", "plstadmn", "plstadmn.exe", true, "unpacked right after install.zip"},
    {"help.zip", "help", nullptr, true, "unpacked right after install.zip"},
    {"tesmarq.zip", "tesmarq", "tesmarq.bmp", true, "unpacked right after install.zip"},
    {"KVRHELP.ZIP", "KVRHELP", nullptr, true, "unzipped into HomeDir\\bin by the product help step"},
};

const NestedArchive kPriceListMembers[kPriceListMemberCount] = {
    {"npl.zip", "npl", nullptr, false, "loaded by qeldownload.exe -I"},
    {"apl.zip", "apl", nullptr, false, "loaded by qeldownload.exe -I -Y"},
    {"plist.zip", "plist", nullptr, false, "copied to HomeDir\\data\\Ref\\template\\plist.zip"},
};

const char kPriceListMissingText[] =
    "Could not unzip pricing files. plist_data.zip file not found.";
const char kProductHelpMissingText[] = "KVRHELP.ZIP file not found!";

namespace {

// Shorthands that keep each row of kInstallRows on one line.
constexpr InstallPlace kBin = InstallPlace::kHomeBin;
constexpr InstallPlace kNowhere = InstallPlace::kNone;
constexpr char kI = kInstallCategory;

}  // namespace

// These three names are constants that kInstallRows uses for its own rows, so code that singles
// out one of the files by constant cannot drift from the table's spelling.
const char kConfigServerFile[] = "tqconfig.dll";
const char kSafeMarkRegFile[] = "actsafe.reg";
const char kSoapHandlerFile[] = "kvrsoapheaderhandler.dll";

// Tested in this order; the names are distinct, so at most one row matches.
const InstallRow kInstallRows[kInstallRowCount] = {
    {"amqclchl.tab", InstallAction::kCopy, kBin, nullptr, kI},
    {"msxml.msi", InstallAction::kInstallMsxml, kNowhere, nullptr, 0},
    {"soapsdk.msi", InstallAction::kInstallSoap, kNowhere, nullptr, 0},
    // Registered in the closing block of the step.
    {kSoapHandlerFile, InstallAction::kCopy, kBin, nullptr, kI},
    {"kvrprcimpexp.dll", InstallAction::kCopyAndRegister, kBin, nullptr, kI},
    {"mqenv.ini", InstallAction::kCopy, kBin, "MQEnv.ini", kI},
    {"weblogicenv.ini", InstallAction::kCopy, kBin, "WebLogicEnv.ini", kI},
    {"plstadmn.rn", InstallAction::kCopy, kBin, nullptr, kI},
    {"qel.mdb", InstallAction::kCopy, kBin, nullptr, kI},
    // The application files.
    {"qelframework.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {"qelorderwork.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {"qelsapwork.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {"qelpricework.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {"inetwh16.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {"inetwh32.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {kConfigServerFile, InstallAction::kCopy, kBin, nullptr, kI},
    {"promotions.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {kSafeMarkRegFile, InstallAction::kCopy, kBin, nullptr, kI},
    {"soa.txt", InstallAction::kCopy, kBin, nullptr, kI},
    {"currexchg.txt", InstallAction::kCopy, kBin, nullptr, kI},
    {"custspdiscounttable.txt", InstallAction::kCopy, kBin, nullptr, kI},
    {"product_subtypes.txt", InstallAction::kCopy, kBin, nullptr, kI},
    {"rplfiles.txt", InstallAction::kCopy, kBin, nullptr, kI},
    {"mso_coverage.csv", InstallAction::kCopy, kBin, nullptr, kI},
    {"mso_paymentoptions.csv", InstallAction::kCopy, kBin, nullptr, kI},
    {"mso_lengthofcontract.csv", InstallAction::kCopy, kBin, nullptr, kI},
    {"mso_picversion.csv", InstallAction::kCopy, kBin, nullptr, kI},
    {"mso_exceptions.csv", InstallAction::kCopy, kBin, nullptr, kI},
    {"iso_bushrs.csv", InstallAction::kCopy, kBin, nullptr, kI},
    {"iso_complexity.csv", InstallAction::kCopy, kBin, nullptr, kI},
    {"mso_syscoverage.csv", InstallAction::kCopy, kBin, nullptr, kI},
    {"mso_ipsolution.csv", InstallAction::kCopy, kBin, nullptr, kI},
    {"SPR32X30.OCX", InstallAction::kCopy, kBin, nullptr, kI},
    {"enhwarexceptions.kvrfile", InstallAction::kCopy, kBin, nullptr, kI},
    {"librfc32.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {"designnotesexport.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {"comborule.txt", InstallAction::kCopy, kBin, nullptr, kI},
    {"eprojectservices.dll", InstallAction::kCopy, kBin, nullptr, kI},
    {"sowtc.rtf", InstallAction::kCopy, kBin, nullptr, kI},
    // End of the application files.
    {"cfgapp_inst.dat", InstallAction::kCfgAppVersion, kNowhere, nullptr, 0},
    {"plstadmn_inst.dat", InstallAction::kPlstAdmnVersion, kNowhere, nullptr, 0},
    {"npl.reg", InstallAction::kMergeLoaderReg, kBin, nullptr, kI},
    {"apl.reg", InstallAction::kMergeLoaderReg, kBin, nullptr, kI},
    {"plist.zip", InstallAction::kPriceListTemplate, InstallPlace::kPriceListTemplate, nullptr,
     kPriceListCategory},
    {"ZQWebServiceClient.dll", InstallAction::kCopy, InstallPlace::kSystem32, nullptr, kI},
    {"ZQWebServiceClient.reg", InstallAction::kMergeReg, kBin, nullptr, kI},
    {"vcredist_x86.exe", InstallAction::kRunVcRuntime, kNowhere, nullptr, 0},
};

// Keys must be upper case, end in ".ZIP" and have no digit 1 to 9 just before the dot:
// FindModelDirRow brings the name it is given to that form and then compares exactly, so a key
// such as "ABC3.ZIP" would never be found.
const ModelDirRow ModelDirTable[kModelDirCount] = {
    {"QRS.ZIP", "QRS"},         {"PX.ZIP", "PX"},
    {"VANTA.ZIP", "VANTA"},     {"BELLUM.ZIP", "BELLUM"},
    {"CORVEX.ZIP", "CORVEX"},   {"DRAVIN.ZIP", "DRAVIN"},
    {"ELTRA.ZIP", "ELTRA"},     {"FOSSEN.ZIP", "FOSSEN"},
    {"GARNET_HD.ZIP", "GARNET_HD"}, {"HALVER.ZIP", "HALVER"},
    {"ISKRA.ZIP", "ISKRA"},     {"JUNO_SVR.ZIP", "JUNO_SVR"},
    {"KESTREL.ZIP", "KESTREL"}, {"LUMEN.ZIP", "LUMEN"},
    {"MARAU.ZIP", "MARAU"},     {"NORVIK.ZIP", "NORVIK"},
    {"ORBIS.ZIP", "ORBIS"},     {"PALLAS.ZIP", "PALLAS"},
    {"RUNE_ST.ZIP", "RUNE_ST"}, {"SABLE.ZIP", "SABLE"},
    {"TORVAL.ZIP", "TORVAL"},   {"UMBRA.ZIP", "UMBRA"},
};

// Product lines that are gone. Three rows name their folder differently from
// their archive: TANDEM's models lived in TAN, an old-style archive carried a
// prefix, and PX (a current line, now in its own folder) used the product-named
// folder KVR_PXL.
const ModelDirRow ObsoleteModelDirTable[kObsoleteModelDirCount] = {
    {"AURIC.ZIP", "AURIC"},       {"BRAVO_LX.ZIP", "BRAVO_LX"},
    {"CASCADE.ZIP", "CASCADE"},   {"DELTA_NT.ZIP", "DELTA_NT"},
    {"EMBER.ZIP", "EMBER"},       {"FALCON.ZIP", "FALCON"},
    {"TANDEM.ZIP", "TAN"},        {"GLACIER.ZIP", "GLACIER"},
    {"HARBOR.ZIP", "HARBOR"},     {"IONIC.ZIP", "IONIC"},
    {"JASPER.ZIP", "JASPER"},     {"KODIAK.ZIP", "KODIAK"},
    {"LANCER.ZIP", "LANCER"},     {"MISTRAL.ZIP", "MISTRAL"},
    {"OLDX-CASTOR.ZIP", "CASTOR"}, {"NEXUS.ZIP", "NEXUS"},
    {"ONYX.ZIP", "ONYX"},         {"PRISM.ZIP", "PRISM"},
    {"QUARTZ.ZIP", "QUARTZ"},     {"RAVEN.ZIP", "RAVEN"},
    {"SIERRA.ZIP", "SIERRA"},     {"TUNDRA.ZIP", "TUNDRA"},
    {"ULTRA_PC.ZIP", "ULTRA_PC"}, {"PX.ZIP", "KVR_PXL"},
    {"VERTEX.ZIP", "VERTEX"},     {"WARDEN.ZIP", "WARDEN"},
    {"XENON.ZIP", "XENON"},       {"YUKON.ZIP", "YUKON"},
    {"ZENITH.ZIP", "ZENITH"},     {"ALPINE.ZIP", "ALPINE"},
    {"BOREAL.ZIP", "BOREAL"},     {"CINDER.ZIP", "CINDER"},
    {"DUNE.ZIP", "DUNE"},         {"EQUINOX.ZIP", "EQUINOX"},
    {"ATLAS0.ZIP", "ATLAS0"},
};

const char kPackageTagFile[] = "package.tag";

// There is no range check: the id must be that of a row.
const PackageArchive& GetPackageArchive(PackageArchiveId id) {
  return kPackageArchives[static_cast<size_t>(id)];
}

// Takes a bare name, with or without the extension and in any case: "MODEL" and "model.zip" both
// find the model row. A name with a folder in front matches nothing and gives null.
const PackageArchive* FindArchiveByStagingName(const std::string& name) {
  for (const PackageArchive& archive : kPackageArchives) {
    if (EqualsNoCase(name, archive.stagingName) ||
        EqualsNoCase(name, archive.fileName)) {
      return &archive;
    }
  }
  return nullptr;
}

const NestedArchive& GetInstallNested(InstallNestedId id) {
  return kInstallNestedArchives[static_cast<size_t>(id)];
}

const NestedArchive& GetPriceListMember(PriceListMemberId id) {
  return kPriceListMembers[static_cast<size_t>(id)];
}

// The pointer carries no length, so count must belong to the same table. The first match wins, and
// a count of 0 gives null.
const NestedArchive* FindNestedArchive(const NestedArchive* table, size_t count,
                                       const std::string& name) {
  for (size_t i = 0; i < count; ++i) {
    if (EqualsNoCase(name, table[i].stagingName) ||
        EqualsNoCase(name, table[i].fileName)) {
      return &table[i];
    }
  }
  return nullptr;
}

// Only the archive's two names are compared, not the file in the third column: "cfgapp" is found,
// "cfgapp.exe" is not.
const NestedArchive* FindInstallNested(const std::string& name) {
  return FindNestedArchive(kInstallNestedArchives, kInstallNestedCount, name);
}

const NestedArchive* FindPriceListMember(const std::string& name) {
  return FindNestedArchive(kPriceListMembers, kPriceListMemberCount, name);
}

// Case is ignored, so "spr32x30.ocx" finds the row written in capitals. Null means that the table
// has no rule for the file.
const InstallRow* FindInstallRow(const std::string& name) {
  for (const InstallRow& row : kInstallRows) {
    if (EqualsNoCase(name, row.name)) return &row;
  }
  return nullptr;
}

// The place decides, not the action: the .reg rows that are merged also have a place and so count
// as copied, while msxml.msi has none and does not.
bool InstallRowCopies(const InstallRow& row) { return row.place != InstallPlace::kNone; }

// Each part starts with a backslash, to be appended to a base folder that has none at its end. The
// base differs: System32 is below the Windows folder, the others below the home folder.
const char* InstallPlaceSubPath(InstallPlace place) {
  switch (place) {
    case InstallPlace::kNone: return "";
    case InstallPlace::kHomeBin: return "\\bin";
    case InstallPlace::kPriceListTemplate: return "\\data\\ref\\template";
    case InstallPlace::kSystem32: return "\\System32";
  }
  // Reached only by a value outside the enumerators. With no default case in the switch, a
  // compiler can warn when a new place is left out.
  return "";
}

// A row's own spelling wins over the one found: "mqenv.ini" is written as "MQEnv.ini". Other files
// keep the name they came with.
std::string InstallCopyName(const InstallRow& row, const std::string& found) {
  return row.copiedAs ? std::string(row.copiedAs) : found;
}

// With homeDir "C:\Q", plist.zip goes to "C:\Q\data\ref\template\plist.zip". An empty result means
// the row copies nothing, and must not be used as a path.
std::string InstallRowDestination(const InstallRow& row, const std::string& found,
                                  const std::string& homeDir, const std::string& windowsDir) {
  // Without this test a row with no place would get a path directly in the home folder, since its
  // sub path is empty.
  if (!InstallRowCopies(row)) return std::string();
  const std::string& base = row.place == InstallPlace::kSystem32 ? windowsDir : homeDir;
  return JoinPath(base + InstallPlaceSubPath(row.place), InstallCopyName(row, found));
}

// Reduces the name to a table key: "qrs2.zip" gives the stem "qrs2", loses the 2 and becomes
// "QRS.ZIP". Only one digit is dropped, so "QRS12.ZIP" becomes "QRS1.ZIP" and finds no row. What
// follows the first dot plays no part in the match.
const ModelDirRow* FindModelDirRow(const std::string& fileName) {
  const size_t dot = fileName.find('.');
  // A name without a dot leaves the stem empty; the key is then ".ZIP", which no row has, so the
  // result is null.
  std::string stem = dot == std::string::npos ? std::string() : fileName.substr(0, dot);
  // QRS2.ZIP is a further archive of QRS; a final 0 is part of the name.
  if (!stem.empty() && stem.back() >= '1' && stem.back() <= '9') stem.pop_back();
  const std::string archive = ToUpperAscii(stem + ".ZIP");
  for (const ModelDirRow& row : ModelDirTable) {
    if (archive == row.archive) return &row;
  }
  return nullptr;
}

// The key under which an item is looked up, "C|QRS.ZIP" for category C and "qrs.zip". The category
// goes in as given, so it must already be upper case to equal a key from ReadTagLine.
std::string TagKey(char category, const std::string& itemName) {
  return std::string(1, category) + "|" + ToUpperAscii(itemName);
}

// The line as written keeps the item's spelling, as in "C|qrs.zip=5"; case is evened out only on
// reading. An item name must not contain "=", which is where ReadTagLine splits.
std::string TagLineFor(char category, const std::string& itemName, const std::string& value) {
  return std::string(1, category) + "|" + itemName + "=" + value;
}

std::string TagSection(char category) { return std::string(1, category) + "_Data"; }

// The whole line is raised to upper case before the split, so the key has the form TagKey builds.
// The value is raised too, and has to be compared with upper-case text or without regard to case.
TagLine ReadTagLine(const std::string& line) {
  const DelimitedLine upper(ToUpperAscii(line), '=');
  return {upper.GetField(0), upper.GetField(1)};
}

const char kPackageChecksumFile[] = "package.sha256";

std::string ChecksumLineFor(const std::string& digest, const std::string& name) {
  return digest + "  " + name;
}

bool ReadChecksumLine(const std::string& line, ChecksumLine* out) {
  constexpr size_t kDigits = 64;
  std::string text = line;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.size() < kDigits + 3 || text[kDigits] != ' ' ||
      (text[kDigits + 1] != ' ' && text[kDigits + 1] != '*')) {
    return false;
  }
  std::string digest = text.substr(0, kDigits);
  for (char& c : digest) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  const std::string name = text.substr(kDigits + 2);
  if (name == "." || name == ".." || name.find_first_of("\\/:") != std::string::npos) return false;
  out->digest = digest;
  out->name = name;
  return true;
}

std::vector<NumberedLine> ChecksumTextLines(const std::string& text) {
  std::vector<NumberedLine> lines;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.empty() || line == "\r") continue;
    lines.push_back({number, std::move(line)});
  }
  return lines;
}

bool ReadChecksumText(const std::string& text, std::vector<ChecksumLine>* lines, size_t* badLine) {
  for (const NumberedLine& line : ChecksumTextLines(text)) {
    ChecksumLine read;
    if (!ReadChecksumLine(line.text, &read)) {
      *badLine = line.number;
      return false;
    }
    lines->push_back(read);
  }
  return true;
}

const char kPackageIdentityFile[] = "package.ini";

namespace {

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string PackageIdentityValueProblem(const std::string& value) {
  if (value.empty()) return "it is empty";
  if (value.size() > kPackageIdentityMaxLength) {
    return "it is longer than " + std::to_string(kPackageIdentityMaxLength) + " characters";
  }
  for (unsigned char c : value) {
    if (c < 0x20 || c > 0x7e) return "it holds a character that is not printable ASCII";
  }
  if (value.front() == ' ' || value.back() == ' ') return "it begins or ends with a blank";
  return std::string();
}

std::string PackageIdentityLabel(const PackageIdentity& identity) {
  if (identity.version.empty()) return identity.name;
  return identity.name + (identity.name.empty() ? "" : ", ") + "version " + identity.version;
}

std::string PackageIdentityText(const PackageIdentity& identity) {
  std::string text = "[Package]\r\n";
  if (!identity.name.empty()) text += "Name=" + identity.name + "\r\n";
  if (!identity.version.empty()) text += "Version=" + identity.version + "\r\n";
  return text;
}

PackageIdentity ReadPackageIdentity(const std::string& text) {
  PackageIdentity identity;
  bool inPackage = false;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = TrimBlanks(line);
    if (!line.empty() && line.front() == '[') {
      inPackage = line.size() >= 2 && line.back() == ']' &&
                  ToUpperAscii(TrimBlanks(line.substr(1, line.size() - 2))) == "PACKAGE";
      continue;
    }
    const size_t equals = line.find('=');
    if (!inPackage || equals == std::string::npos) continue;
    const std::string key = ToUpperAscii(TrimBlanks(line.substr(0, equals)));
    const std::string value = TrimBlanks(line.substr(equals + 1));
    if (!PackageIdentityValueProblem(value).empty()) continue;
    if (key == "NAME") identity.name = value;
    if (key == "VERSION") identity.version = value;
  }
  return identity;
}

PackageIdentity ReadPackageIdentityFile(const std::string& path, bool* readable) {
  constexpr std::streamoff kMaxBytes = 64 * 1024;
  if (readable) *readable = false;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return PackageIdentity();
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxBytes) return PackageIdentity();
  in.seekg(0);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || static_cast<std::streamoff>(text.size()) != size) return PackageIdentity();
  if (readable) *readable = true;
  return ReadPackageIdentity(text);
}
