// The package contract held against the system's own texts: the archives of
// the package folder and of install.zip in their order, the install-files
// step's rows with what each does and where each copy goes, the shapes of the
// two model tables and the rule that finds an archive's folder, the form of
// the package.tag lookup and the lines of package.sha256.
#include "archive/package_contract.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The row number in the expected list is also the index into kPackageArchives, so moving a row in
// that table fails here even if its contents stay the same.
TEST(PackageContract, ArchivesOfThePackageFolderInUnpackOrder) {
  const struct {
    PackageArchiveId id;
    const char* fileName;
    ArchiveRole role;
    char category;
  } expected[] = {
      {PackageArchiveId::kInstall, "install.zip", ArchiveRole::kInstall, 0},
      {PackageArchiveId::kData, "qel_data.zip", ArchiveRole::kData, 'D'},
      {PackageArchiveId::kModel, "model.zip", ArchiveRole::kModel, 'C'},
      {PackageArchiveId::kSupport, "support.zip", ArchiveRole::kSupport, 'S'},
      {PackageArchiveId::kPriceList, "plist_data.zip", ArchiveRole::kPriceList, 0},
      {PackageArchiveId::kEngsvr, "engsvr.zip", ArchiveRole::kRuntime, 'U'},
      {PackageArchiveId::kLib, "lib.zip", ArchiveRole::kRuntime, 'V'},
      {PackageArchiveId::kScbkbone, "scbkbone.zip", ArchiveRole::kRuntime, 'W'},
      {PackageArchiveId::kScdgmsvr, "scdgmsvr.zip", ArchiveRole::kRuntime, 'X'},
      {PackageArchiveId::kScfrmsvr, "scfrmsvr.zip", ArchiveRole::kRuntime, 'Y'},
      {PackageArchiveId::kSbwizsrv, "sbwizsrv.zip", ArchiveRole::kRuntime, 'Y'},
  };
  // Fatal on purpose: the loop runs to kPackageArchiveCount and indexes the local list with it, so
  // a longer table would otherwise read past the end.
  ASSERT_EQ(std::size(expected), kPackageArchiveCount);
  for (size_t i = 0; i < kPackageArchiveCount; ++i) {
    const PackageArchive& archive = GetPackageArchive(expected[i].id);
    // Addresses are compared, not contents. The lookup by id has to hand back the table's own row,
    // and that row has to sit at position i.
    EXPECT_EQ(&archive, &kPackageArchives[i]) << expected[i].fileName;
    EXPECT_STREQ(archive.fileName, expected[i].fileName);
    EXPECT_EQ(archive.role, expected[i].role) << archive.fileName;
    // The category is not a unique key: scfrmsvr.zip and sbwizsrv.zip both carry 'Y', while
    // install.zip and plist_data.zip carry 0.
    EXPECT_EQ(archive.category, expected[i].category) << archive.fileName;
    // The staging folder is the file name without ".zip"; either finds it.
    EXPECT_EQ(std::string(archive.stagingName) + ".zip", archive.fileName);
    EXPECT_EQ(FindArchiveByStagingName(archive.stagingName), &archive);
    EXPECT_EQ(FindArchiveByStagingName(archive.fileName), &archive);
  }
  // The staging name matches in any case. cfgapp is an archive inside install.zip, so this table
  // must not answer for it.
  EXPECT_EQ(FindArchiveByStagingName("MODEL"), &GetPackageArchive(PackageArchiveId::kModel));
  EXPECT_EQ(FindArchiveByStagingName("cfgapp"), nullptr);
  // The 8.3 form of plist_data.zip: the stem is cut to its first eight characters, plist_da.
  EXPECT_STREQ(kPriceListShortName, "plist_da.zip");
  EXPECT_STREQ(kPriceListMissingText,
               "Could not unzip pricing files. plist_data.zip file not found.");
}

// Both nested tables are held to the same pattern as the package table: the count first, then each
// id against its position, then the lookup by name back to the same row.
TEST(PackageContract, ArchivesInsideInstallZipAndThePriceListArchive) {
  const struct {
    InstallNestedId id;
    const char* fileName;
    const char* onlyMember;  // empty: every member
  } nested[] = {
      {InstallNestedId::kCfgApp, "cfgapp.zip", "cfgapp.exe"},
      {InstallNestedId::kPlstadmn, "plstadmn.zip", "plstadmn.exe"},
      {InstallNestedId::kHelp, "help.zip", ""},
      {InstallNestedId::kBitmap, "tesmarq.zip", "tesmarq.bmp"},
      {InstallNestedId::kProductHelp, "KVRHELP.ZIP", ""},
  };
  ASSERT_EQ(std::size(nested), kInstallNestedCount);
  for (size_t i = 0; i < kInstallNestedCount; ++i) {
    const NestedArchive& archive = GetInstallNested(nested[i].id);
    EXPECT_EQ(&archive, &kInstallNestedArchives[i]) << nested[i].fileName;
    EXPECT_STREQ(archive.fileName, nested[i].fileName);
    // onlyMember may be null where the whole archive is taken. EXPECT_STREQ holds null and "" to
    // be different, so null is turned into "" before the comparison.
    EXPECT_STREQ(archive.onlyMember ? archive.onlyMember : "", nested[i].onlyMember);
    EXPECT_TRUE(archive.encrypted) << archive.fileName;
    EXPECT_EQ(FindInstallNested(archive.fileName), &archive);
    // None of them is a row of the install-files step: other steps take them.
    EXPECT_EQ(FindInstallRow(archive.fileName), nullptr) << archive.fileName;
  }
  // The table spells this name in capitals, and a lower-case spelling must still reach the same
  // row.
  EXPECT_EQ(FindInstallNested("kvrhelp.zip"), &GetInstallNested(InstallNestedId::kProductHelp));
  EXPECT_STREQ(kProductHelpMissingText, "KVRHELP.ZIP file not found!");

  // These members are stored without encryption, unlike the archives nested in install.zip.
  // plist.zip is also the name of an install-files row, so the name alone does not tell which
  // table is meant.
  const struct {
    PriceListMemberId id;
    const char* fileName;
  } members[] = {
      {PriceListMemberId::kNpl, "npl.zip"},
      {PriceListMemberId::kApl, "apl.zip"},
      {PriceListMemberId::kTemplate, "plist.zip"},
  };
  ASSERT_EQ(std::size(members), kPriceListMemberCount);
  for (size_t i = 0; i < kPriceListMemberCount; ++i) {
    const NestedArchive& member = GetPriceListMember(members[i].id);
    EXPECT_EQ(&member, &kPriceListMembers[i]);
    EXPECT_STREQ(member.fileName, members[i].fileName);
    EXPECT_FALSE(member.encrypted) << member.fileName;
    EXPECT_EQ(FindPriceListMember(member.fileName), &member);
  }
}

// The dispatch table of the install-files step, row by row in the order the
// step tests them; the destination is that of an entry found under the row's
// own name.
TEST(PackageContract, InstallRowsAreTheDispatchTableInOrder) {
  // "HomeDir" and "<Windows>" are plain markers passed to InstallRowDestination below, so an
  // expected path shows which of the two roots a row was built on.
  const char* const kBin = "HomeDir\\bin\\";
  // The name and destination are owning strings because most destinations are joined at run time;
  // a const char* would point into a temporary that is already gone.
  struct Expected {
    std::string name;
    InstallAction action;
    std::string destination;  // empty: not copied
    char category;
  };
  // The list is put together in three parts, 9 opening rows, 30 application files and 8 closing
  // rows, which makes 47. The order of the parts matters, since row i is compared with
  // kInstallRows[i]. The two .ini rows carry a destination spelling of their own, MQEnv.ini and
  // WebLogicEnv.ini.
  std::vector<Expected> expected = {
      {"amqclchl.tab", InstallAction::kCopy, kBin + std::string("amqclchl.tab"), 'I'},
      {"msxml.msi", InstallAction::kInstallMsxml, "", 0},
      {"soapsdk.msi", InstallAction::kInstallSoap, "", 0},
      {"kvrsoapheaderhandler.dll", InstallAction::kCopy,
       kBin + std::string("kvrsoapheaderhandler.dll"), 'I'},
      {"kvrprcimpexp.dll", InstallAction::kCopyAndRegister, kBin + std::string("kvrprcimpexp.dll"),
       'I'},
      {"mqenv.ini", InstallAction::kCopy, kBin + std::string("MQEnv.ini"), 'I'},
      {"weblogicenv.ini", InstallAction::kCopy, kBin + std::string("WebLogicEnv.ini"), 'I'},
      {"plstadmn.rn", InstallAction::kCopy, kBin + std::string("plstadmn.rn"), 'I'},
      {"qel.mdb", InstallAction::kCopy, kBin + std::string("qel.mdb"), 'I'},
  };
  // The size is written out, so a name too many does not compile. A name too few would leave a
  // null pointer at the end, which the std::string made from it below cannot take.
  const char* const kApplicationFiles[30] = {
      "qelframework.dll",     "qelorderwork.dll",       "qelsapwork.dll",
      "qelpricework.dll",     "inetwh16.dll",           "inetwh32.dll",
      "tqconfig.dll",         "promotions.dll",         "actsafe.reg",
      "soa.txt",              "currexchg.txt",          "custspdiscounttable.txt",
      "product_subtypes.txt", "rplfiles.txt",           "mso_coverage.csv",
      "mso_paymentoptions.csv", "mso_lengthofcontract.csv", "mso_picversion.csv",
      "mso_exceptions.csv",   "iso_bushrs.csv",         "iso_complexity.csv",
      "mso_syscoverage.csv",  "mso_ipsolution.csv",     "SPR32X30.OCX",
      "enhwarexceptions.kvrfile", "librfc32.dll",       "designnotesexport.dll",
      "comborule.txt",        "eprojectservices.dll",   "sowtc.rtf",
  };
  // These thirty rows differ in name alone: each is copied into bin under category 'I'.
  for (const char* name : kApplicationFiles) {
    expected.push_back({name, InstallAction::kCopy, kBin + std::string(name), 'I'});
  }
  // A destination and an action go together here: the .reg rows are copied as well as merged,
  // while the two version files and the runtime installer are acted on without a copy. plist.zip
  // is the one row under 'P'.
  const std::vector<Expected> closing = {
      {"cfgapp_inst.dat", InstallAction::kCfgAppVersion, "", 0},
      {"plstadmn_inst.dat", InstallAction::kPlstAdmnVersion, "", 0},
      {"npl.reg", InstallAction::kMergeLoaderReg, kBin + std::string("npl.reg"), 'I'},
      {"apl.reg", InstallAction::kMergeLoaderReg, kBin + std::string("apl.reg"), 'I'},
      {"plist.zip", InstallAction::kPriceListTemplate, "HomeDir\\data\\ref\\template\\plist.zip",
       'P'},
      {"ZQWebServiceClient.dll", InstallAction::kCopy,
       "<Windows>\\System32\\ZQWebServiceClient.dll", 'I'},
      {"ZQWebServiceClient.reg", InstallAction::kMergeReg,
       kBin + std::string("ZQWebServiceClient.reg"), 'I'},
      {"vcredist_x86.exe", InstallAction::kRunVcRuntime, "", 0},
  };
  expected.insert(expected.end(), closing.begin(), closing.end());

  // Fatal, because the loop indexes expected by the table's count.
  ASSERT_EQ(expected.size(), kInstallRowCount);
  std::set<std::string> distinct;
  for (size_t i = 0; i < kInstallRowCount; ++i) {
    const InstallRow& row = kInstallRows[i];
    const Expected& want = expected[i];
    EXPECT_EQ(row.name, want.name) << "row " << i + 1;
    EXPECT_EQ(row.action, want.action) << want.name;
    // Whether a row copies and whether it has a destination must agree. For vcredist_x86.exe the
    // first is false and the path is empty.
    EXPECT_EQ(InstallRowCopies(row), !want.destination.empty()) << want.name;
    EXPECT_EQ(InstallRowDestination(row, row.name, "HomeDir", "<Windows>"), want.destination);
    EXPECT_EQ(row.category, want.category) << want.name;
    // Getting the same address back shows that no earlier row takes this name first.
    EXPECT_EQ(FindInstallRow(row.name), &row) << want.name;
    // The lookup ignores case, so two rows that differ in case alone would compete for one entry.
    // Names are therefore compared in capitals. The cast to unsigned char is needed because
    // toupper is undefined for negative values.
    std::string upper = row.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(distinct.insert(upper).second) << want.name << " is a second row";
  }
}

// The closing block takes these up in HomeDir\bin, where their rows put them.
TEST(PackageContract, TheClosingBlocksFilesAreRowsCopiedIntoBin) {
  const struct {
    const char* constant;
    const char* name;
  } closing[] = {
      {kConfigServerFile, "tqconfig.dll"},
      {kSafeMarkRegFile, "actsafe.reg"},
      {kSoapHandlerFile, "kvrsoapheaderhandler.dll"},
  };
  for (const auto& c : closing) {
    EXPECT_STREQ(c.constant, c.name);
    const InstallRow* row = FindInstallRow(c.constant);
    // Fatal, since the row is dereferenced next.
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(InstallRowDestination(*row, c.constant, "HomeDir", "<Windows>"),
              std::string("HomeDir\\bin\\") + c.name);
  }
}

// The destination normally ends in the name as it was found, so QEL.MDB stays in capitals. A row
// with a target spelling of its own overrides that: MQENV.INI becomes MQEnv.ini. The whole name
// has to match, so qel.mdb.bak finds no row.
TEST(PackageContract, AnEntryTakesItsRowWhateverItsCaseAndKeepsItsSpelling) {
  const struct {
    const char* found;
    const char* destination;  // empty: no row takes it
  } cases[] = {
      {"QEL.MDB", "HomeDir\\bin\\QEL.MDB"},
      {"MQENV.INI", "HomeDir\\bin\\MQEnv.ini"},
      {"WebLogicENV.ini", "HomeDir\\bin\\WebLogicEnv.ini"},
      {"KVRPrcImpExp.dll", "HomeDir\\bin\\KVRPrcImpExp.dll"},
      {"zqwebserviceclient.dll", "<Windows>\\System32\\zqwebserviceclient.dll"},
      {"PLIST.ZIP", "HomeDir\\data\\ref\\template\\PLIST.ZIP"},
      {"cfgapp.zip", ""},
      {"qel.mdb.bak", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const InstallRow* row = FindInstallRow(c.found);
    // An empty destination stands for "no row". The case ends here because there is nothing to
    // dereference.
    if (!*c.destination) {
      EXPECT_EQ(row, nullptr) << c.found;
      continue;
    }
    ASSERT_NE(row, nullptr) << c.found;
    EXPECT_EQ(InstallRowDestination(*row, c.found, "HomeDir", "<Windows>"), c.destination);
  }
}

// The ordinary naming rule: folder ABC belongs to ABC.ZIP. The comparison is exact, so the tables
// must hold the extension in capitals.
bool FollowsTheFolderRule(const ModelDirRow& row) {
  return std::string(row.archive) == std::string(row.folder) + ".ZIP";
}

bool IsUpperName(const std::string& folder) {
  // Without this test an empty name would pass, as the loop would find nothing to object to.
  if (folder.empty()) return false;
  for (char c : folder) {
    if (!(c >= 'A' && c <= 'Z') && c != '_' && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The first loop collects the current folders; the second needs that set complete, to show that no
// obsolete folder is also a current one.
TEST(PackageContract, ModelTablesHaveTheirShapes) {
  std::set<std::string> current;
  for (const ModelDirRow& row : ModelDirTable) {
    const std::string folder = row.folder;
    EXPECT_TRUE(FollowsTheFolderRule(row)) << row.archive;
    EXPECT_TRUE(IsUpperName(folder)) << folder;
    // The lookup drops one final digit from 1 to 9, as QRS3.ZIP leads to QRS. A folder named ABC2
    // could then be confused with a numbered archive of ABC.
    EXPECT_FALSE(folder.back() >= '0' && folder.back() <= '9') << folder << " ends in a digit";
    EXPECT_TRUE(current.insert(folder).second) << folder;
    // Every current archive finds its own row.
    EXPECT_EQ(FindModelDirRow(row.archive), &row) << row.archive;
  }
  // Repeats are refused by the set and reported above, so with those checks passing this is also
  // the number of rows.
  EXPECT_EQ(current.size(), 22u);

  std::set<std::string> obsolete;
  int followingTheRule = 0;
  int endingInZero = 0;
  std::vector<std::string> others;
  std::set<std::string> sharedArchives;
  for (const ModelDirRow& row : ObsoleteModelDirTable) {
    const std::string folder = row.folder;
    EXPECT_TRUE(IsUpperName(folder)) << folder;
    EXPECT_TRUE(obsolete.insert(folder).second) << folder;
    EXPECT_EQ(current.count(folder), 0u) << folder << " is a current model folder";
    if (FollowsTheFolderRule(row)) {
      ++followingTheRule;
      // A final 0 is kept by the lookup, unlike the other digits, so such a name is counted apart.
      if (folder.back() == '0') ++endingInZero;
    } else {
      others.push_back(row.archive);
    }
    // Archive names may appear in both tables even though folder names may not. Each obsolete row
    // is compared with every current one, and the set keeps a shared name once.
    for (const ModelDirRow& now : ModelDirTable) {
      if (std::string(now.archive) == row.archive) sharedArchives.insert(row.archive);
    }
  }
  // The totals fit together: 32 rows that follow the rule and 3 that do not make 35.
  EXPECT_EQ(obsolete.size(), 35u);
  EXPECT_EQ(followingTheRule, 32);
  EXPECT_EQ(endingInZero, 1);
  ASSERT_EQ(others.size(), 3u);
  // The three that differ: the first three letters of a six-letter stem, a
  // four-letter prefix and a hyphen, and a two-letter stem that went to the
  // product-named folder.
  int shortened = 0, prefixed = 0, productNamed = 0;
  for (const ModelDirRow& row : ObsoleteModelDirTable) {
    if (FollowsTheFolderRule(row)) continue;
    const std::string archive = row.archive;
    const std::string folder = row.folder;
    // The four characters cut off are those of ".ZIP", which the next line confirms before the
    // stem is used.
    const std::string stem = archive.substr(0, archive.size() - 4);
    ASSERT_EQ(archive.substr(archive.size() - 4), ".ZIP") << archive;
    // An example of this shape is ABCDEF.ZIP with folder ABC.
    if (stem.size() == 6 && folder == stem.substr(0, 3)) ++shortened;
    // An example is ABCD-XY.ZIP with folder XY: the hyphen is at index 4 and the rest starts at 5.
    // The size test comes first so that both positions exist.
    if (stem.size() > 5 && stem[4] == '-' && stem.substr(5) == folder) ++prefixed;
    // An example is XY.ZIP with folder KVR_ABC, four characters of prefix and three more.
    if (stem.size() == 2 && folder.size() == 7 && folder.compare(0, 4, "KVR_") == 0) ++productNamed;
  }
  EXPECT_EQ(shortened, 1);
  EXPECT_EQ(prefixed, 1);
  EXPECT_EQ(productNamed, 1);
  // One two-letter archive is in both tables, each sending it elsewhere.
  ASSERT_EQ(sharedArchives.size(), 1u);
  // Two letters and the four characters of ".ZIP" make 6. The fatal size check above keeps begin()
  // from being used on an empty set.
  EXPECT_EQ(sharedArchives.begin()->size(), 6u);  // "XY.ZIP"
}

TEST(PackageContract, ModelArchiveNameFindsItsRow) {
  // Taken together the cases fix the order of steps: cut at the first dot, drop one final digit
  // from 1 to 9, then match the rest in any case. QRS.ZIP.OLD is cut to QRS, while QRS12.ZIP is
  // reduced to QRS1, which has no row.
  const struct {
    const char* name;
    const char* folder;  // empty: no row
  } cases[] = {
      {"QRS.ZIP", "QRS"},      {"qrs.zip", "QRS"},     {"QRS3.ZIP", "QRS"},
      {"Qrs9.Zip", "QRS"},     {"QRS.ZIP.OLD", "QRS"}, {"QRS.anything", "QRS"},
      {"px.zip", "PX"},        {"GARNET_HD2.zip", "GARNET_HD"},
      {"QRS0.ZIP", ""},        // a final 0 is part of the name
      {"QRS12.ZIP", ""},       // only one digit is dropped
      {"QRS", ""},             // no "." at all
      {".ZIP", ""},            {"", ""},
      {"QRSX.ZIP", ""},        // a letter is not dropped
      {"TAN.ZIP", ""},         // an obsolete folder is no target
      {"KVR_PXL.ZIP", ""},     {"ATLAS0.ZIP", ""},
  };
  for (const auto& c : cases) {
    const ModelDirRow* row = FindModelDirRow(c.name);
    // A missing row is read as "". The std::string on the right makes this a comparison of text
    // and not of pointers.
    EXPECT_EQ(row ? row->folder : "", std::string(c.folder)) << c.name;
  }
}

// A key is the category letter, a bar and the item's name in capitals. Building a key and reading
// a line must put the name in capitals alike, or the lookup would miss.
TEST(PackageContract, TagKeysAndLinesAsTheLookupReadsThem) {
  EXPECT_EQ(TagKey('I', "Cfgapp.Zip"), "I|CFGAPP.ZIP");
  EXPECT_EQ(TagKey('C', "qrs2.zip"), "C|QRS2.ZIP");
  EXPECT_EQ(TagSection('I'), "I_Data");
  EXPECT_EQ(TagSection('Y'), "Y_Data");
  EXPECT_STREQ(kPackageTagFile, "package.tag");

  const struct {
    const char* line;
    const char* key;
    const char* value;
  } lines[] = {
      {"i|Cfgapp.Zip=2.1a", "I|CFGAPP.ZIP", "2.1A"},
      {"I|X=1=2", "I|X", "1"},              // the value ends at a second "="
      {"I|QEL.MDB", "I|QEL.MDB", ""},        // no "=": the whole line is the key
      {"I | qel.mdb=1", "I | QEL.MDB", "1"}, // blanks stay part of the key
      {"I|qel.mdb= 1 ", "I|QEL.MDB", " 1 "}, // and of the value
      {"", "", ""},
  };
  // Reading capitalises the value as well as the key, so 2.1a comes back as 2.1A. Code that
  // compares versions has to allow for that.
  for (const auto& l : lines) {
    const TagLine read = ReadTagLine(l.line);
    EXPECT_EQ(read.key, l.key) << l.line;
    EXPECT_EQ(read.value, l.value) << l.line;
  }
  // The line a package carries for an item is the one its step's lookup finds.
  EXPECT_EQ(TagLineFor('I', "Cfgapp.zip", "5.2.0b"), "I|Cfgapp.zip=5.2.0b");
  // Writing keeps the spelling it is given and reading capitalises it. That is why Cfgapp.zip
  // written here meets the key made from cfgapp.zip, and why the value returns as 5.2.0B.
  const TagLine carried = ReadTagLine(TagLineFor('I', "Cfgapp.zip", "5.2.0b"));
  EXPECT_EQ(carried.key, TagKey(kInstallCategory, "cfgapp.zip"));
  EXPECT_EQ(carried.value, "5.2.0B");
}

// package.sha256's lines as sha256sum writes and reads them, and no name that
// would reach out of the package folder.
TEST(PackageContract, ChecksumLinesAsSha256sumWritesThem) {
  // SHA-256 gives 32 bytes, which is 64 hexadecimal digits.
  const std::string digest(64, 'a');
  const std::string upper(64, 'A');
  EXPECT_EQ(ChecksumLineFor(digest, "lib.zip"), digest + "  lib.zip");
  // A line is 64 digits, a blank, then a second blank or a star, then the name. Blanks within the
  // name belong to it. Separators, a drive colon and ".." are refused, whichever slash is used.
  const struct {
    std::string line;
    bool read;
    const char* name;
  } cases[] = {
      {digest + "  lib.zip", true, "lib.zip"},
      {digest + " *lib.zip", true, "lib.zip"},           // binary mode
      {upper + "  lib.zip\r", true, "lib.zip"},           // capital digits, a CR LF end
      {digest + "  Upgrade notes.txt", true, "Upgrade notes.txt"},
      {digest + "  ..\\qel_inst.exe", false, nullptr},
      {digest + "  sub/lib.zip", false, nullptr},
      {digest + "  C:lib.zip", false, nullptr},
      {digest + "  ..", false, nullptr},
      {digest + "  ", false, nullptr},
      {digest + " lib.zip", false, nullptr},               // one blank
      {digest.substr(1) + "  lib.zip", false, nullptr},    // 63 digits
      {std::string(63, 'a') + "g  lib.zip", false, nullptr},
      {"\\" + digest + "  lib.zip", false, nullptr},       // sha256sum's escaped form
  };
  for (const auto& c : cases) {
    // A fresh result for each case, so that values from an earlier line cannot satisfy a later
    // check.
    ChecksumLine read;
    EXPECT_EQ(ReadChecksumLine(c.line, &read), c.read) << c.line;
    // The refused cases hold a null name, which must not be compared with a std::string.
    if (c.read) {
      EXPECT_EQ(read.name, c.name);
      EXPECT_EQ(read.digest, digest) << "lower-cased";
    }
  }
  std::vector<ChecksumLine> lines;
  size_t bad = 0;
  // An empty line between entries is passed over, and LF and CR LF endings may be mixed in one
  // text.
  EXPECT_TRUE(ReadChecksumText(digest + "  a.zip\n\n" + digest + "  b.zip\r\n", &lines, &bad));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].name, "b.zip");
  // Emptied so that the count below belongs to the second call alone.
  lines.clear();
  EXPECT_FALSE(ReadChecksumText(digest + "  a.zip\nnot a line\n" + digest + "  b.zip\n", &lines, &bad));
  EXPECT_EQ(bad, 2u);
  EXPECT_EQ(lines.size(), 1u);
}

// Text written from an identity must read back to the same identity. An empty part is left out of
// both the text and the label, along with the words that would join it.
TEST(PackageContract, PackageIniReadsBackWhatItsTextWrites) {
  const PackageIdentity both = {"Qel Configurator upgrade", "5.2.1"};
  EXPECT_EQ(PackageIdentityText(both),
            "[Package]\r\nName=Qel Configurator upgrade\r\nVersion=5.2.1\r\n");
  const PackageIdentity read = ReadPackageIdentity(PackageIdentityText(both));
  EXPECT_EQ(read.name, both.name);
  EXPECT_EQ(read.version, both.version);
  EXPECT_EQ(PackageIdentityText({"", "5.2.1"}), "[Package]\r\nVersion=5.2.1\r\n");
  EXPECT_EQ(PackageIdentityLabel(both), "Qel Configurator upgrade, version 5.2.1");
  EXPECT_EQ(PackageIdentityLabel({"", "5.2.1"}), "version 5.2.1");
  EXPECT_EQ(PackageIdentityLabel({"Qel upgrade", ""}), "Qel upgrade");

  // Section and key names match in any case, blanks around a value are trimmed, and keys outside
  // [Package] are ignored. In the last name the d is written as \x64 because a hexadecimal escape
  // takes every hexadecimal digit after it, and a plain d would be drawn into \xa4.
  const struct {
    const char* text;
    const char* name;
    const char* version;
  } cases[] = {
      {"[package]\nname = Qel upgrade \n  VERSION=5.2.1\n", "Qel upgrade", "5.2.1"},
      {"[Other]\nName=not this\n[Package]\nVersion=1\n[Other]\nName=nor this\n", "", "1"},
      {"Name=before any section\n", "", ""},
      {"[Package]\nName\nVersion=\n", "", ""},
      // What the installer could not carry into its result is passed over.
      {"[Package]\nName=Qel\x01upgrade\nVersion=5.2.1\n", "", "5.2.1"},
      {"[Package]\nName=Qel upgr\xc3\xa4\x64\n", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PackageIdentity identity = ReadPackageIdentity(c.text);
    EXPECT_EQ(identity.name, c.name);
    EXPECT_EQ(identity.version, c.version);
    // One part is enough for an identity to count as given; the expected value tests whether
    // either string has a first character.
    EXPECT_EQ(identity.Given(), *c.name != 0 || *c.version != 0);
  }
  // 64 characters is the last length accepted, and an empty answer means no problem was found.
  EXPECT_EQ(PackageIdentityValueProblem(std::string(64, 'x')), "");
  EXPECT_EQ(PackageIdentityValueProblem(std::string(65, 'x')), "it is longer than 64 characters");
  // Reading trims the ends of a value, so " 5.2" would come back as "5.2" and not as it was
  // written.
  EXPECT_EQ(PackageIdentityValueProblem(" 5.2"), "it begins or ends with a blank");
}

}  // namespace
