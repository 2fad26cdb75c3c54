// Hostile and damaged archives (Info-ZIP archives patched by
// tests/fixtures/zip/patch_zip.py): each bad member gives its error, nothing lands
// outside the destination, no temporary or half-written file stays, existing files
// are left alone, and the good members still extract.
#include <gtest/gtest.h>

#include <regex>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "zip_names.h"
#include "zip_reader.h"
#include "zip_test_util.h"
#include "tests/support/zip_verdicts.h"

namespace {

// Runs the ZIP reader over prepared archives and compares the result code of each member, and the
// files left on disk, with expected lists. Most tests go through extractEach, which walks one
// reader by index and gathers a code per member; others hold that list against zipExtractAll, the
// ztool program and the in-memory test read. Tests that write files do so below a ScratchDir, so
// listing it with treeOf shows what extraction left behind. The last tests leave the disk out of
// it and check index order and the member name rules directly.
const fs::path kFixtures = zipFixtureDir();

// Extracts every index of an archive into dest, collecting each result.
std::vector<DunzipResult> extractEach(const fs::path& archive, const fs::path& dest, const char* pass,
                                      const ZipExtractOptions& options = ZipExtractOptions()) {
  std::vector<DunzipResult> results;
  ZipReader reader;
  DunzipResult r = reader.open(archive.string());
  // An archive that cannot be opened gives a list of one code. The destination has not been
  // created yet, so callers must allow for a missing folder.
  if (r != DUNZIP_OK) return {r};
  fs::create_directories(dest);
  // The loop has no bound taken from entryCount: it relies on DUNZIP_END for the first index past
  // the last member, which tests that answer too.
  for (uint64_t i = 0;; ++i) {
    ZipEntry e;
    r = reader.entry(i, &e);
    if (r == DUNZIP_END) break;
    // A record that cannot be read keeps its own error as the member's result. One code is pushed
    // per index either way, so results[i] belongs to member i.
    if (r == DUNZIP_OK) r = reader.extract(e, dest.string(), pass, options);
    results.push_back(r);
    // Stops a reader that never answers DUNZIP_END. The test comes after the push, so the list
    // holds at most 1002 codes (indexes 0 to 1001).
    if (i > 1000) break;
  }
  return results;
}

// A temporary file of the extraction: "~dz", 16 hexadecimal digits, ".tmp".
bool hasTempFiles(const fs::path& root) {
  // The name must fill a whole path component: "sub/~dz0123456789abcdef.tmp" matches,
  // "a~dz0123456789abcdef.tmp" does not. treeOf ends folders with a slash, so a folder of this
  // name does not match.
  const std::regex temp("(^|/)~dz[0-9a-f]{16}\\.tmp$");
  for (const std::string& p : treeOf(root))
    if (std::regex_search(p, temp)) return true;
  return false;
}

// One fixture and its expected outcome. An archive refused as a whole has a single code and an
// empty tree; pass is nullptr where no pass phrase is given.
struct HostileCase {
  const char* archive;
  const char* pass;
  std::vector<DunzipResult> results;       // one per member, in order
  std::set<std::string> tree;              // what the destination holds afterwards
};

// Codes are matched by position. In method.zip members 0 and 1 fail for different reasons and
// member 2 succeeds, so the tree holds only good2.txt. A good member after the bad ones shows that
// extraction carries on past an error.
const HostileCase kHostileCases[] = {
    {"evil_names.zip", nullptr,
     {DUNZIP_OK, DUNZIP_ERR_UNSAFE_NAME, DUNZIP_ERR_UNSAFE_NAME, DUNZIP_ERR_UNSAFE_NAME,
      DUNZIP_ERR_UNSAFE_NAME, DUNZIP_ERR_UNSAFE_NAME, DUNZIP_ERR_UNSAFE_NAME, DUNZIP_ERR_UNSAFE_NAME,
      DUNZIP_ERR_UNSAFE_NAME, DUNZIP_ERR_UNSAFE_NAME, DUNZIP_ERR_UNSAFE_NAME, DUNZIP_ERR_UNSAFE_NAME,
      DUNZIP_ERR_UNSAFE_NAME, DUNZIP_ERR_UNSAFE_NAME, DUNZIP_OK},
     {"good1.txt", "good2.txt"}},
    {"symlink.zip", nullptr, {DUNZIP_OK, DUNZIP_ERR_LINK, DUNZIP_OK}, {"good1.txt", "good2.txt"}},
    {"crc.zip", nullptr, {DUNZIP_ERR_CRC, DUNZIP_OK}, {"good2.txt"}},
    {"sizes.zip", nullptr, {DUNZIP_ERR_DATA, DUNZIP_ERR_DATA, DUNZIP_OK}, {"good2.txt"}},
    {"method.zip", nullptr, {DUNZIP_ERR_METHOD, DUNZIP_ERR_ENCRYPTION, DUNZIP_OK}, {"good2.txt"}},
    {"strong.zip", "qw_mpf", {DUNZIP_ERR_ENCRYPTION, DUNZIP_OK}, {"good2.txt"}},
    {"truncated.zip", "qw_mpf", {DUNZIP_ERR_FORMAT}, {}},
    {"random.zip", nullptr, {DUNZIP_ERR_FORMAT}, {}},
};

// Empty, but TEST_P needs a class that carries the parameter. The plain TESTs named HostileArchive
// below do not use it; the instantiated suite is called Fixtures/HostileArchive, so the two do not
// clash.
class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, RefusesBadMembersAndExtractsTheRest) {
  const HostileCase& c = GetParam();
  ScratchDir dir;
  const fs::path dest = dir.path() / "dest";
  // A known file beside the destination. The listing of the scratch folder must later show this
  // file and the destination's tree, so a member written one level too high appears as an extra
  // entry.
  writeAll(dir.path() / "sentinel", "outside");
  EXPECT_EQ(extractEach(kFixtures / c.archive, dest, c.pass), c.results) << c.archive;
  EXPECT_EQ(treeOf(dest), c.tree) << c.archive;
  // Nothing was made beside or above the destination.
  std::set<std::string> around = {"sentinel"};
  // extractEach returns before making the folder when the archive does not open, so truncated.zip
  // and random.zip leave only the sentinel here.
  if (fs::exists(dest)) around.insert("dest/");
  for (const std::string& p : c.tree) around.insert("dest/" + p);
  EXPECT_EQ(treeOf(dir.path()), around) << c.archive;
  // These two places lie outside the scratch folder, where the listing above cannot see them. A
  // file already there from elsewhere would fail the test as well.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x"));
  EXPECT_FALSE(fs::exists("/abs"));
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so the extension
// is cut: "evil_names.zip" becomes "evil_names". Labels must also be unique, so a second case for
// the same archive would need another scheme.
std::string archiveLabel(const ::testing::TestParamInfo<HostileCase>& info) {
  std::string s = info.param.archive;
  return s.substr(0, s.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HostileArchive, ::testing::ValuesIn(kHostileCases), archiveLabel);

// One by one (the DLL's way), in parallel (ztool's way) and through ztool itself:
// the same answers, the files of exactly the members that succeeded, nothing
// outside the destination, no temporary file, and ztool's exit status and first
// cause (the lowest index that failed).
TEST(HostileArchive, EveryPathGivesTheSameVerdicts) {
  const std::vector<ZipVerdict> verdicts = ReadZipVerdicts((kFixtures / "verdicts.txt").string(), "native");
  // Without this a short or empty verdict list would let the loop below pass having checked little
  // or nothing.
  ASSERT_GE(verdicts.size(), 14u);
  for (const ZipVerdict& v : verdicts) {
    // An empty field means no pass phrase at all, so the verdict list cannot express an empty one.
    const char* pass = v.pass.empty() ? nullptr : v.pass.c_str();
    const fs::path archive = kFixtures / v.archive;
    ScratchDir dir;
    // This one-by-one run is the reference: the trees of the parallel runs below are compared with
    // the folder "one".
    EXPECT_EQ(extractEach(archive, dir.path() / "one", pass), v.results) << v.archive;
    // A lone format error is taken as a refusal of the whole archive. There are then no members to
    // compare, so the checks per member are skipped.
    const bool refused = v.results.size() == 1 && v.results[0] == DUNZIP_ERR_FORMAT;
    std::vector<DunzipResult> expectedFiles = v.results;
    for (int threads : {1, 4}) {
      const fs::path dest = dir.path() / ("all" + std::to_string(threads));
      std::vector<DunzipResult> results;
      uint64_t failed = 0;
      const DunzipResult r = zipExtractAll(archive.string(), dest.string(), pass, threads, ZipExtractOptions(),
                                           &failed, &results);
      // First by index, not by time: for OK, LINK, CRC the answer must be LINK, even if another
      // thread meets the CRC error earlier.
      const auto firstBad = std::find_if(v.results.begin(), v.results.end(), [](DunzipResult x) { return x != DUNZIP_OK; });
      EXPECT_EQ(r, firstBad == v.results.end() ? DUNZIP_OK : *firstBad) << v.archive;
      if (!refused) {
        EXPECT_EQ(results, v.results) << v.archive << " threads " << threads;
        EXPECT_EQ(failed, static_cast<uint64_t>(std::count_if(v.results.begin(), v.results.end(),
                                                              [](DunzipResult x) { return x != DUNZIP_OK; })));
      }
      EXPECT_EQ(treeOf(dest), treeOf(dir.path() / "one")) << v.archive;
    }
    std::set<std::string> files;
    for (const std::string& p : treeOf(dir.path() / "one"))
      if (p.back() != '/') files.insert(p);
    if (!refused) {
      // Comparing counts works only while each successful member is a file with a path of its own.
      // A verdict archive with a folder member, or with two members of one name, would need
      // another check here.
      EXPECT_EQ(files.size(), static_cast<size_t>(std::count(v.results.begin(), v.results.end(), DUNZIP_OK)))
          << v.archive;
    } else {
      EXPECT_TRUE(files.empty()) << v.archive;
    }
    EXPECT_FALSE(hasTempFiles(dir.path())) << v.archive;
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x"));

    const fs::path out = dir.path() / "ztool";
    const std::string log = dir / "ztool.log";
    // ztool is expected in bin, two levels above the fixture folder. The pass phrase goes to the
    // shell unquoted, so those in the verdict list must hold no blanks or shell characters. Only
    // stderr is logged, and the checks below read that log.
    const int status = shell(quoted(zipFixtureDir().parent_path().parent_path() / "bin/ztool") + " x " +
                             quoted(archive.string()) + " " + quoted(out.string()) + (pass ? " -P " + std::string(pass) : "") +
                             " -t 3 2>" + quoted(log));
    const auto firstBad = std::find_if(v.results.begin(), v.results.end(), [](DunzipResult x) { return x != DUNZIP_OK; });
    EXPECT_EQ(status, firstBad == v.results.end() ? 0 : 1) << v.archive;
    if (firstBad != v.results.end()) {
      EXPECT_NE(readAll(log).find("first error " + std::to_string(*firstBad)), std::string::npos)
          << v.archive << ": " << readAll(log);
    }
    for (size_t i = 0; i < v.results.size() && !refused; ++i) {
      const std::string line = "member " + std::to_string(i) + ": error " + std::to_string(v.results[i]);
      // Compares presence with failure, so it works both ways: a failed member must have its line
      // with the exact code, and a good one must not be listed with code 0.
      EXPECT_EQ(readAll(log).find(line) != std::string::npos, v.results[i] != DUNZIP_OK) << v.archive << " " << line;
    }
  }
}

TEST(HostileArchive, FailedMemberLeavesExistingFileAndNoTemporaryFile) {
  ScratchDir dir;
  const fs::path dest = dir.path() / "dest";
  // The two files prove something only if they bear the names of the members that fail in crc.zip
  // and sizes.zip; keep them in step with the fixtures.
  writeAll(dest / "victim.txt", "precious");
  writeAll(dest / "longer.txt", "precious too");
  EXPECT_EQ(extractEach(kFixtures / "crc.zip", dest, nullptr)[0], DUNZIP_ERR_CRC);
  EXPECT_EQ(extractEach(kFixtures / "sizes.zip", dest, nullptr)[0], DUNZIP_ERR_DATA);
  EXPECT_EQ(readAll(dest / "victim.txt"), "precious");
  EXPECT_EQ(readAll(dest / "longer.txt"), "precious too");
  EXPECT_FALSE(hasTempFiles(dir.path()));
}

// zip -P and zipcloak encrypt every file member, the empty ones too; folders hold
// no data and are made whatever the pass phrase.  Without a pass phrase nothing is written.  A
// wrong one passes a member's check byte once in 256: a member with data then
// fails its CRC, but an empty member has nothing more to check and is written
// (empty, all it holds).  That is the format, not a fault.
TEST(PassPhrase, WrongOrMissingPassPhraseWritesNothing) {
  // The cast gives all items of the list one type; a bare nullptr beside string literals would not
  // compile here.
  for (const char* pass : {static_cast<const char*>(nullptr), "", "wrong", "qw_mpF"}) {
    for (const char* archive : {"pkg.zip", "stream.zip", "zip64.zip", "cloaked.zip"}) {
      // A new folder for each pair of pass phrase and archive, since a file left by an earlier
      // pair would upset the check that a failed member does not exist.
      ScratchDir dir;
      const fs::path dest = dir.path() / "dest";
      ZipReader reader;
      ASSERT_EQ(reader.open((kFixtures / archive).string()), DUNZIP_OK);
      fs::create_directories(dest);
      for (uint64_t i = 0; i < reader.entryCount(); ++i) {
        ZipEntry e;
        ASSERT_EQ(reader.entry(i, &e), DUNZIP_OK);
        const DunzipResult r = reader.extract(e, dest.string(), pass, ZipExtractOptions());
        if (e.name.back() == '/') continue;
        EXPECT_TRUE(e.isEncrypted()) << archive << " " << e.name;
        // No leeway here: a null or empty pass phrase must be refused outright, never tried
        // against the check byte with its chance of passing.
        if (pass == nullptr || *pass == '\0') {
          EXPECT_EQ(r, DUNZIP_ERR_PASSWORD) << e.name;
        } else if (e.size == 0) {
          EXPECT_TRUE(r == DUNZIP_ERR_PASSWORD || r == DUNZIP_OK) << archive << " " << e.name << " " << r;
        } else {
          // Once the check byte has passed by chance, the wrongly decrypted data may already break
          // in decompression, before any CRC can be compared, so both errors are allowed.
          EXPECT_TRUE(r == DUNZIP_ERR_PASSWORD || r == DUNZIP_ERR_CRC || r == DUNZIP_ERR_DATA)
              << archive << " " << e.name << " " << r;
        }
        if (r == DUNZIP_OK) {
          EXPECT_EQ(readAll(dest / e.name), "") << archive << " " << e.name;
        } else {
          EXPECT_FALSE(fs::exists(dest / e.name)) << archive << " " << e.name;
        }
      }
      EXPECT_FALSE(hasTempFiles(dir.path()));
    }
  }
}

// The rare case above, met every time: for each encrypted member a wrong pass
// phrase is searched that passes its check byte.  Members with data fail and leave
// nothing; empty members are written, empty.  pkg.zip checks the time's byte,
// cloaked.zip the CRC's.
TEST(PassPhrase, WrongPhrasePassingTheCheckByteWritesOnlyEmptyMembers) {
  for (const char* archive : {"pkg.zip", "cloaked.zip"}) {
    ZipReader reader;
    ASSERT_EQ(reader.open((kFixtures / archive).string()), DUNZIP_OK);
    int empty = 0, withData = 0;
    for (uint64_t i = 0; i < reader.entryCount(); ++i) {
      ZipEntry e;
      ASSERT_EQ(reader.entry(i, &e), DUNZIP_OK);
      if (!e.isEncrypted() || e.name.back() == '/') continue;  // zipcloak flags folders too
      ScratchDir dir;
      DunzipResult r = DUNZIP_ERR_PASSWORD;
      std::string phrase;
      // About one phrase in 256 passes, so some 256 tries are usual and 20000 failures in a row
      // are practically impossible. Any code other than DUNZIP_ERR_PASSWORD ends the search, and
      // phrase then still holds the one that caused it.
      for (int n = 0; r == DUNZIP_ERR_PASSWORD && n < 20000; ++n) {
        phrase = "wrong" + std::to_string(n);
        r = reader.extract(e, dir.path().string(), phrase.c_str(), ZipExtractOptions());
      }
      ASSERT_NE(r, DUNZIP_ERR_PASSWORD) << archive << " " << e.name << ": no phrase passed the check byte";
      std::set<std::string> files;
      for (const std::string& p : treeOf(dir.path()))
        if (p.back() != '/') files.insert(p);
      if (e.size == 0) {
        ++empty;
        EXPECT_EQ(r, DUNZIP_OK) << archive << " " << e.name << " " << phrase;
        EXPECT_EQ(files, std::set<std::string>{e.name}) << archive << " " << phrase;
        EXPECT_EQ(readAll(dir.path() / e.name), "") << archive << " " << e.name;
      } else {
        ++withData;
        EXPECT_TRUE(r == DUNZIP_ERR_CRC || r == DUNZIP_ERR_DATA) << archive << " " << e.name << " " << r;
        EXPECT_TRUE(files.empty()) << archive << " " << e.name << " " << phrase;
      }
    }
    // Pins the fixtures' content. If the members were skipped above, for instance because none
    // counted as encrypted, the loop would otherwise pass without testing anything.
    EXPECT_EQ(empty, 1) << archive;
    EXPECT_EQ(withData, 5) << archive;
  }
}

TEST(PassPhrase, BothCheckByteFormsAreAccepted) {
  // zip -P marks its members with data descriptors, so their check byte is the
  // time's; zipcloak's members have none, so theirs is the CRC's.
  for (const char* archive : {"pkg.zip", "stream.zip", "zip64.zip", "cloaked.zip"}) {
    ScratchDir dir;
    std::vector<DunzipResult> results = extractEach(kFixtures / archive, dir.path(), "qw_mpf");
    EXPECT_EQ(std::count(results.begin(), results.end(), DUNZIP_OK), static_cast<long>(results.size()))
        << archive;
    // Starts from what was written, so a missing file goes unnoticed here; the count of DUNZIP_OK
    // above has to cover that.
    for (const std::string& p : treeOf(dir.path())) {
      if (p.back() != '/') {
        EXPECT_EQ(readAll(dir.path() / p), readAll(kFixtures / "pkg" / p)) << p;
      }
    }
  }
}

// The package check's two reads: checkLayout refuses an archive whose members'
// local headers do not lie where their records say, whatever their data holds;
// test reads one member's data through in memory and answers as extract would
// for the data, writing nothing.
TEST(WholeArchive, LayoutCheckFindsHeadersThatAreNotWhereTheRecordsSay) {
  ScratchDir dir;
  // pkg.zip with its first central record pointing elsewhere.
  const auto pointFirstRecordAt = [&](const char* name, uint32_t offset) {
    std::string bytes = readAll(kFixtures / "pkg.zip");
    const size_t record = bytes.find(std::string("PK\x01\x02", 4));
    // The offset of the local header lies 42 bytes into a central record, as four bytes with the
    // lowest first: 0x7fff0000 is stored as 00 00 ff 7f, and 7 as 07 00 00 00.
    for (int i = 0; i < 4; ++i) bytes[record + 42 + i] = static_cast<char>((offset >> (8 * i)) & 0xff);
    writeAll(dir.path() / name, bytes);
    return dir.path() / name;
  };
  const struct {
    fs::path archive;
    DunzipResult layout;
  } cases[] = {
      {kFixtures / "pkg.zip", DUNZIP_OK},
      {kFixtures / "zip64.zip", DUNZIP_OK},
      {kFixtures / "crc.zip", DUNZIP_OK},     // damaged data, whole layout
      {kFixtures / "method.zip", DUNZIP_OK},
      {kFixtures / "local_name.zip", DUNZIP_ERR_DATA},
      {pointFirstRecordAt("past_the_end.zip", 0x7fff0000), DUNZIP_ERR_FORMAT},
      {pointFirstRecordAt("into_the_data.zip", 7), DUNZIP_ERR_FORMAT},
  };
  for (const auto& c : cases) {
    ZipReader reader;
    // Even the patched archives must open, which shows that the mismatch is found by checkLayout
    // and not by open.
    ASSERT_EQ(reader.open(c.archive.string()), DUNZIP_OK) << c.archive;
    EXPECT_EQ(reader.checkLayout(), c.layout) << c.archive;
    ZipEntry first;
    EXPECT_EQ(reader.entry(0, &first), DUNZIP_OK) << "the cursor is usable afterwards: " << c.archive;
  }
}

TEST(WholeArchive, TestReadAnswersAsExtractionAndWritesNothing) {
  ScratchDir dir;
  const ZipCipher right("qw_mpf");
  const ZipCipher wrong("not the phrase");
  const struct {
    const char* archive;
    const ZipCipher* keys;
  } cases[] = {
      {"pkg.zip", &right}, {"pkg.zip", &wrong}, {"pkg.zip", nullptr}, {"stream.zip", &right},
      {"cloaked.zip", &wrong}, {"crc.zip", nullptr}, {"sizes.zip", nullptr}, {"method.zip", nullptr},
  };
  for (const auto& c : cases) {
    // The phrase is chosen by comparing addresses: &right gives "qw_mpf", any other cipher "not
    // the phrase", and nullptr none. A third cipher in the table would need its own branch here.
    const std::vector<DunzipResult> extracted =
        extractEach(kFixtures / c.archive, dir.path() / "x", c.keys == &right ? "qw_mpf" : c.keys ? "not the phrase" : nullptr);
    // Must go before the test reads, so that the empty listing at the end speaks for them alone.
    fs::remove_all(dir.path() / "x");
    ZipReader reader;
    ASSERT_EQ(reader.open((kFixtures / c.archive).string()), DUNZIP_OK) << c.archive;
    std::vector<DunzipResult> tested;
    ZipEntry e;
    // Stops at the first index that does not read, not just at the end. An unreadable record
    // leaves the list shorter than the extracted one, and the comparison fails.
    for (uint64_t i = 0; reader.entry(i, &e) == DUNZIP_OK; ++i) tested.push_back(reader.test(e, c.keys));
    EXPECT_EQ(tested, extracted) << c.archive;
    EXPECT_TRUE(treeOf(dir.path()).empty()) << c.archive;
  }
}

TEST(Extract, ReplacesReadOnlyFileOnSuccessAndKeepsItWhenAskedTo) {
  ScratchDir dir;
  const fs::path target = dir.path() / "top.txt";
  writeAll(target, "old");
  fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ZipExtractOptions keep;
  keep.overwrite = false;
  std::vector<DunzipResult> kept = extractEach(kFixtures / "plain.zip", dir.path(), nullptr, keep);
  // Only top.txt exists beforehand, so exactly one member collides. The others are extracted,
  // which means the second run, with default options, has to replace files throughout.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), DUNZIP_ERR_EXISTS), 1);
  EXPECT_EQ(readAll(target), "old");
  std::vector<DunzipResult> results = extractEach(kFixtures / "plain.zip", dir.path(), nullptr);
  EXPECT_EQ(std::count(results.begin(), results.end(), DUNZIP_OK), static_cast<long>(results.size()));
  EXPECT_EQ(readAll(target), readAll(kFixtures / "pkg" / "top.txt"));
  EXPECT_FALSE(hasTempFiles(dir.path()));
}

TEST(Extract, EmptyDestinationIsAnError) {
  ZipReader reader;
  ASSERT_EQ(reader.open((kFixtures / "plain.zip").string()), DUNZIP_OK);
  ZipEntry e;
  ASSERT_EQ(reader.entry(0, &e), DUNZIP_OK);
  EXPECT_EQ(reader.extract(e, "", nullptr, ZipExtractOptions()), DUNZIP_ERR_DESTINATION);
  // The last argument also shows that a caller who does not want the count of failures may pass
  // nullptr.
  EXPECT_EQ(zipExtractAll((kFixtures / "plain.zip").string(), "", nullptr, 1, ZipExtractOptions(), nullptr),
            DUNZIP_ERR_DESTINATION);
}

TEST(Cursor, AnyOrderOfIndexesGivesTheSameRecords) {
  ZipReader reader;
  ASSERT_EQ(reader.open((kFixtures / "zip64.zip").string()), DUNZIP_OK);
  std::vector<std::string> forward;
  for (uint64_t i = 0;; ++i) {
    ZipEntry e;
    DunzipResult r = reader.entry(i, &e);
    if (r == DUNZIP_END) break;
    ASSERT_EQ(r, DUNZIP_OK);
    forward.push_back(e.name);
  }
  ASSERT_EQ(forward.size(), reader.entryCount());
  // Steps back, skips ahead, returns to the first record and asks for 8 twice, so a cursor that
  // can only move forward would fail. The fixture needs at least nine members for this.
  for (uint64_t i : {5u, 2u, 8u, 0u, 8u, 3u}) {
    ZipEntry e;
    ASSERT_EQ(reader.entry(i, &e), DUNZIP_OK);
    EXPECT_EQ(e.name, forward[i]);
  }
  ZipEntry e;
  EXPECT_EQ(reader.entry(forward.size(), &e), DUNZIP_END);
}

TEST(MemberNames, OnlyNamesThatStayBelowTheDestinationPass) {
  // Near misses of the rules below: COM10 and LPT0 are not device names, "a..b" only contains
  // dots, "dir//x" has an empty component, and "~dz0123456789abcdeg.tmp" has a letter that is not
  // hexadecimal.
  const char* good[] = {"a.txt", "sub/a.txt", "sub/", "sub\\b.txt", "a..b", ".hidden",
                        "console", "COM10", "LPT0.txt", "with blank/x y", "dir//x", "COM\xb9x", "LPT\xb4",
                        "COM\xc2\xb9\xc2\xb9", "CONIN", "conout$x.txt", "~dz1.tmp", "~dz0123456789abcdef.tmpx",
                        "~dz0123456789abcdeg.tmp"};
  // Climbing, absolute and drive paths come first, then Windows device names, which count in any
  // case, in any folder and with any extension. After these come components ending in a dot or
  // blank, forbidden and control characters, and the extraction's own temporary names, in capitals
  // too.
  const char* bad[] = {"", "/", "../x", "..\\x", "a/../../x", "a/..", "..", ".", "./x", "C:\\x", "C:x",
                       "c:/x", "/abs", "\\abs", "\\\\server\\share\\x", "//server/x", "aux", "AUX.txt",
                       "sub/con.txt", "con.d/x.txt", "nul", "prn.log", "com1", "lpt9.x", "Con .txt", "a/b.", "a /b",
                       "q?.txt", "a*b", "a<b", "a>b", "a|b", "a\"b", "ctl\x01", "tab\tx",
                       "COM\xb9", "lpt\xb2.txt", "COM\xc2\xb3.log", "x/LPT\xc2\xb9", "CONIN$", "conout$.txt",
                       "CONOUT$ .log", "~dz0123456789abcdef.tmp", "sub/~DZFEDCBA9876543210.TMP"};
  for (const char* n : good) {
    std::string rel;
    bool folder = false;
    EXPECT_TRUE(zipNameToRelativePath(n, &rel, &folder)) << n;
  }
  for (const char* n : bad) {
    // The preset value shows that a refused name leaves the output path as it was.
    std::string rel = "untouched";
    bool folder = false;
    EXPECT_FALSE(zipNameToRelativePath(n, &rel, &folder)) << n;
    EXPECT_EQ(rel, "untouched");
  }
  std::string rel;
  bool folder = false;
  ASSERT_TRUE(zipNameToRelativePath("sub\\deep/x.txt", &rel, &folder));
  EXPECT_EQ(rel, "sub/deep/x.txt");
  EXPECT_FALSE(folder);
  // Reuses rel from the call above, so the function must replace its content and not append. The
  // closing slash is dropped from the path and reported through folder instead.
  ASSERT_TRUE(zipNameToRelativePath("sub/deep/", &rel, &folder));
  EXPECT_EQ(rel, "sub/deep");
  EXPECT_TRUE(folder);
}

}  // namespace
