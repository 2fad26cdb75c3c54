// Work-ahead of member-by-member extraction (zip_work_ahead.h): the same answers
// and the same files as ZipReader::extract called one by one, on every fixture,
// and nothing of the members not asked for left once it ends.
#include <gtest/gtest.h>

#include <regex>

#include <map>

#include "zip_reader.h"
#include "zip_test_util.h"
#include "zip_work_ahead.h"

namespace {

const fs::path kFixtures = zipFixtureDir();

struct Outcome {
  std::vector<DunzipResult> results;
  std::map<std::string, std::string> files;  // path -> contents ("/" for folders)
};

std::map<std::string, std::string> contentsOf(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const std::string& p : treeOf(root)) out[p] = p.back() == '/' ? "/" : readAll(root / p);
  return out;
}

// How the work-ahead runs: its workers, and whether each call (and the end) first
// waits until they have done all they may, so that a caller finds the most done
// ahead of it.
struct Ahead {
  int workers;
  bool waits;
};
const Ahead kNone{0, false};
const Ahead kWays[] = {{1, false}, {3, false}, {3, true}};

// Calls index 0, 1, ... up to `last` (or the end) the way DUNZIP32.DLL does: index 0
// by the reader, the rest through a work-ahead started at 1 when ahead.workers > 0.
Outcome extractInOrder(const fs::path& archive, const fs::path& dest, const char* pass, Ahead ahead,
                       const ZipExtractOptions& options, uint64_t last = UINT64_MAX) {
  Outcome run;
  ZipReader reader;
  fs::create_directories(dest);
  const DunzipResult opened = reader.open(archive.string());
  if (opened != DUNZIP_OK) {
    run.results.push_back(opened);
    return run;
  }
  const bool hasPass = pass != nullptr && *pass != '\0';
  const ZipCipher keys(hasPass ? pass : "");
  std::unique_ptr<ZipWorkAhead> work;
  for (uint64_t i = 0; i <= last; ++i) {
    ZipEntry e;
    DunzipResult r = reader.entry(i, &e);
    if (r == DUNZIP_END) break;
    if (r == DUNZIP_OK) {
      if (work) {
        if (ahead.waits) work->waitForWorkers();
        r = work->extract(reader, i, e);
      } else {
        r = reader.extractWith(e, dest.string(), hasPass ? &keys : nullptr, options);
        if (ahead.workers > 0)
          work.reset(new ZipWorkAhead(archive.string(), dest.string(), hasPass ? &keys : nullptr, options,
                                      i + 1, ahead.workers));
      }
    }
    run.results.push_back(r);
  }
  if (work && ahead.waits) work->waitForWorkers();
  work.reset();
  run.files = contentsOf(dest);
  return run;
}

// A temporary file of the extraction: "~dz", 16 hexadecimal digits, ".tmp".
bool hasTempFiles(const fs::path& root) {
  // A temporary file, or the folder of those written ahead.
  const std::regex temp("(^|/)~dz[0-9a-f]{16}\\.tmp/?$");
  for (const std::string& p : treeOf(root))
    if (std::regex_search(p, temp)) return true;
  return false;
}

const char* const kArchives[][2] = {
    {"pkg.zip", "qw_mpf"}, {"plain.zip", nullptr}, {"stream.zip", "qw_mpf"}, {"zip64.zip", "qw_mpf"},
    {"cloaked.zip", "qw_mpf"}, {"pkg.zip", "wrong"}, {"pkg.zip", nullptr}, {"evil_names.zip", nullptr},
    {"symlink.zip", nullptr}, {"crc.zip", nullptr}, {"sizes.zip", nullptr}, {"method.zip", nullptr},
    {"strong.zip", "qw_mpf"}, {"truncated.zip", "qw_mpf"}, {"boundary/zip-6-P.zip", "qw_mpf"},
    {"boundary/7zz-p.zip", "qw_mpf"}, {"boundary/zip-0.zip", nullptr}, {"collide.zip", nullptr}};

// Also where members meet on disk (collide.zip): workers that gave a member its
// name before an earlier one's call would make the earlier one fail, or stand.
TEST(WorkAhead, SameAnswersAndFilesAsOneByOne) {
  for (const auto& a : kArchives) {
    for (const Ahead way : kWays)
    for (bool keepReadOnly : {false, true}) {
      ZipExtractOptions options;
      options.restoreReadOnly = keepReadOnly;
      ScratchDir dir;
      const Outcome serial = extractInOrder(kFixtures / a[0], dir.path() / "one", a[1], kNone, options);
      const Outcome ahead = extractInOrder(kFixtures / a[0], dir.path() / "ahead", a[1], way, options);
      const std::string what = std::string(a[0]) + " " + (a[1] ? a[1] : "-") + " workers " +
                               std::to_string(way.workers) + (way.waits ? " waiting" : "");
      EXPECT_EQ(ahead.results, serial.results) << what;
      EXPECT_TRUE(ahead.files == serial.files) << what;
      EXPECT_FALSE(hasTempFiles(dir.path())) << what;
      if (keepReadOnly && std::string(a[0]) == "pkg.zip" && a[1] && std::string(a[1]) == "qw_mpf") {
        EXPECT_EQ(fs::status(dir.path() / "ahead/sub/readonly.txt").permissions() & fs::perms::owner_write,
                  fs::perms::none);
      }
    }
  }
}

// Existing files: kept when asked to (one answer DUNZIP_ERR_EXISTS), replaced
// otherwise, and a folder where a member's file would go fails that member.
TEST(WorkAhead, ExistingFilesAndFoldersGiveTheSameAnswers) {
  for (const Ahead way : kWays)
  for (bool overwrite : {true, false}) {
    ZipExtractOptions options;
    options.overwrite = overwrite;
    ScratchDir dir;
    for (const char* d : {"one", "ahead"}) {
      writeAll(dir.path() / d / "top.txt", "mine");
      fs::create_directories(dir.path() / d / "sub" / "a.txt");  // a folder in a file's place
    }
    const Outcome serial = extractInOrder(kFixtures / "plain.zip", dir.path() / "one", nullptr, kNone, options);
    const Outcome ahead = extractInOrder(kFixtures / "plain.zip", dir.path() / "ahead", nullptr, way, options);
    EXPECT_EQ(ahead.results, serial.results);
    EXPECT_EQ(std::count(serial.results.begin(), serial.results.end(), DUNZIP_ERR_WRITE), 1);
    EXPECT_EQ(std::count(serial.results.begin(), serial.results.end(), DUNZIP_ERR_EXISTS), overwrite ? 0 : 1);
    EXPECT_TRUE(ahead.files == serial.files);
    EXPECT_EQ(readAll(dir.path() / "ahead/top.txt") == "mine", !overwrite);
    EXPECT_FALSE(hasTempFiles(dir.path()));
  }
}

// A caller that stops after member k: only members 0..k are on disk (no file of a
// later member, no temporary file), whatever was written ahead or given its name
// ahead.
TEST(WorkAhead, StoppingLeavesOnlyTheMembersAskedFor) {
  const fs::path archive = kFixtures / "boundary/zip-6-P.zip";
  ZipReader names;
  ASSERT_EQ(names.open(archive.string()), DUNZIP_OK);
  for (const Ahead way : kWays)
  for (uint64_t last : {1u, 2u, 7u, 40u}) {
    ScratchDir dir;
    const Outcome run = extractInOrder(archive, dir.path(), "qw_mpf", way, ZipExtractOptions(), last);
    std::map<std::string, std::string> expected;
    for (uint64_t i = 0; i <= last; ++i) {
      ZipEntry e;
      ASSERT_EQ(names.entry(i, &e), DUNZIP_OK);
      expected[e.name] = readAll(kFixtures / "boundary/src" / e.name);
    }
    EXPECT_EQ(run.results, std::vector<DunzipResult>(last + 1, DUNZIP_OK));
    EXPECT_TRUE(run.files == expected) << "stopped after " << last << ": " << run.files.size() << " files";
  }
}

}  // namespace
