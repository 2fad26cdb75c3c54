// Members whose sizes lie around the 256 KiB pieces in which the core reads and
// inflates, and the writer deflates: N*262144 + {-1, 0, 1, 22, 100, 241, 4096} for
// N = 1, 2, 3, each zero-filled, repetitive and random.  One archive per writer and
// setting holds them all (build/fixtures/zip/boundary, made by
// tests/fixtures/zip/make_fixtures.sh), with the members' contents in boundary/src.
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "zip_reader.h"
#include "zip_test_util.h"
#include "zip_writer.h"

namespace {

// Checks reader and writer against one shared folder of source files, from both directions. The
// first test ties that folder to the name and size table computed by boundaryMembers, which the
// archive tests then use for the entries they read. Ready-made archives are extracted by three
// routes and each resulting tree is compared with the folder; the writer tests pack the same
// folder, let unzip test the archive and read it back. The fixtures must be in place before the
// run, and output goes to scratch folders.
const fs::path kBoundary = zipFixtureDir() / "boundary";
// Built from kBoundary, so it must stay below it: constants in one source file are initialised in
// the order they are defined.
const fs::path kBoundarySource = kBoundary / "src";

// Every member's name and size, as the table above gives them.
std::map<std::string, uint64_t> boundaryMembers() {
  std::map<std::string, uint64_t> out;
  for (uint64_t n : {1, 2, 3})
    for (int d : {-1, 0, 1, 22, 100, 241, 4096})
      for (const char* kind : {"zero_", "rep_", "rnd_"}) {
        // The sum is unsigned 64-bit, so d = -1 wraps round to the right value: 1 * 262144 - 1
        // gives 262143, and the key becomes zero_262143.bin. No two sums coincide, so the table
        // has 3 * 7 * 3 = 63 entries.
        const uint64_t size = n * 262144 + d;
        out[kind + std::to_string(size) + ".bin"] = size;
      }
  return out;
}

// Looks beside the running test binary, so the result does not depend on the current directory.
// Needs Linux's /proc.
fs::path ztool() { return fs::read_symlink("/proc/self/exe").parent_path() / "ztool"; }

TEST(BoundarySource, HoldsEveryTableSizeAndContent) {
  std::map<std::string, uint64_t> found;
  for (auto& f : fs::directory_iterator(kBoundarySource)) found[f.path().filename().string()] = f.file_size();
  // Comparing whole maps catches a missing file, a stray one and a wrong size alike.
  ASSERT_EQ(found, boundaryMembers());
  for (const auto& m : found) {
    const std::string data = readAll(kBoundarySource / m.first);
    if (m.first.rfind("zero_", 0) == 0) {
      EXPECT_EQ(data, std::string(m.second, '\0')) << m.first;
    } else if (m.first.rfind("rnd_", 0) == 0) {  // noise: no run of 64 zero bytes
      EXPECT_EQ(data.find(std::string(64, '\0')), std::string::npos) << m.first;
    }
  }
}

struct BoundaryArchive {
  const char* archive;
  // Also the expected encryption state: nullptr means that no member may be flagged as encrypted.
  const char* pass;
  int zeroMethod;  // the method the writer gives the zero-filled members
};

const BoundaryArchive kBoundaryArchives[] = {
    {"zip-0.zip", nullptr, 0},  {"zip-0-P.zip", "qw_mpf", 0}, {"zip-6.zip", nullptr, 8},
    {"zip-6-P.zip", "qw_mpf", 8}, {"zip-9.zip", nullptr, 8}, {"zip-9-P.zip", "qw_mpf", 8},
    {"7zz.zip", nullptr, 8},    {"7zz-p.zip", "qw_mpf", 8},
};

class BoundaryMembers : public ::testing::TestWithParam<BoundaryArchive> {};

TEST_P(BoundaryMembers, ExtractByteIdenticalByReaderExtractAllAndZtool) {
  const BoundaryArchive& c = GetParam();
  const std::string archive = (kBoundary / c.archive).string();
  const std::map<std::string, uint64_t> members = boundaryMembers();
  ScratchDir dir;

  // Member by member, as the DLL calls the reader.
  {
    // The inner block destroys this reader before the other two routes open the archive.
    ZipReader reader;
    ASSERT_EQ(reader.open(archive), DUNZIP_OK) << c.archive;
    ASSERT_EQ(reader.entryCount(), members.size()) << c.archive;
    const fs::path out = dir.path() / "each";
    fs::create_directories(out);
    for (uint64_t i = 0; i < reader.entryCount(); ++i) {
      ZipEntry e;
      ASSERT_EQ(reader.entry(i, &e), DUNZIP_OK) << c.archive;
      // With the equal count above, a duplicate name would mean that another is missing, which
      // sameTree reports below.
      ASSERT_EQ(members.count(e.name), 1u) << c.archive << " " << e.name;
      EXPECT_EQ(e.size, members.at(e.name)) << c.archive << " " << e.name;
      EXPECT_EQ(e.isEncrypted(), c.pass != nullptr) << c.archive << " " << e.name;
      // Only zero-filled members have a fixed method here, since they surely shrink; a writer may
      // choose differently for random data.
      if (e.name.rfind("zero_", 0) == 0) {
        EXPECT_EQ(e.method, c.zeroMethod) << c.archive << " " << e.name;
      }
      EXPECT_EQ(reader.extract(e, out.string(), c.pass, ZipExtractOptions()), DUNZIP_OK)
          << c.archive << " " << e.name << " (" << e.size << " bytes, method " << e.method << ")";
    }
    EXPECT_TRUE(sameTree(kBoundarySource, out)) << c.archive;
  }

  for (int threads : {1, 3}) {
    // A fresh folder for each thread count, so files from the first run cannot hide a failure in
    // the second.
    const fs::path out = dir.path() / ("all" + std::to_string(threads));
    // Starts non-zero, so the check for 0 also fails if the call never sets it.
    uint64_t failed = 99;
    EXPECT_EQ(zipExtractAll(archive, out.string(), c.pass, threads, ZipExtractOptions(), &failed), DUNZIP_OK)
        << c.archive;
    EXPECT_EQ(failed, 0u) << c.archive;
    EXPECT_TRUE(sameTree(kBoundarySource, out)) << c.archive;
  }

  const fs::path out = dir.path() / "ztool";
  const std::string pass = c.pass ? std::string(" -P ") + quoted(c.pass) : "";
  EXPECT_EQ(shell(quoted(ztool().string()) + " x " + quoted(archive) + " " + quoted(out.string()) + pass), 0)
      << c.archive;
  EXPECT_TRUE(sameTree(kBoundarySource, out)) << c.archive;
}

std::string archiveLabel(const ::testing::TestParamInfo<BoundaryArchive>& info) {
  std::string out;
  for (const char* p = info.param.archive; *p && *p != '.'; ++p)
    out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return out;
}

INSTANTIATE_TEST_SUITE_P(Writers, BoundaryMembers, ::testing::ValuesIn(kBoundaryArchives), archiveLabel);

// Its deflate output ends just past the reader's 256 KiB output buffer, right
// where its input ends: the inflate stream still holds output then.
TEST(BoundaryFixture, ZeroMemberEndingPastTheOutputBufferExtracts) {
  ScratchDir dir;
  const std::string archive = (zipFixtureDir() / "zeros_262244.zip").string();
  ZipReader reader;
  ASSERT_EQ(reader.open(archive), DUNZIP_OK);
  ZipEntry e;
  ASSERT_EQ(reader.entry(0, &e), DUNZIP_OK);
  EXPECT_EQ(e.name, "zeros.bin");
  EXPECT_EQ(e.method, 8);
  // So small an input fits in a single read, leaving the last 262244 - 262144 = 100 bytes of
  // output to come after all input is consumed.
  EXPECT_LT(e.compressedSize, 1000u);
  EXPECT_EQ(reader.extract(e, dir.path().string(), nullptr, ZipExtractOptions()), DUNZIP_OK);
  EXPECT_EQ(readAll(dir.path() / "zeros.bin"), std::string(262244, '\0'));
  EXPECT_EQ(reader.entry(1, &e), DUNZIP_END);
}

struct BoundaryWriterCase {
  int level;
  const char* pass;
};

class BoundaryWriter : public ::testing::TestWithParam<BoundaryWriterCase> {};

TEST_P(BoundaryWriter, OutputPassesUnzipTestAndReadsBack) {
  const BoundaryWriterCase& c = GetParam();
  ScratchDir dir;
  // cmd keeps bare pointers into archive and root, so both strings must outlive the zipRunCommand
  // call.
  const std::string archive = dir / "ours.zip";
  const std::string root = kBoundarySource.string();
  DzipCommand cmd{};
  cmd.structSize = sizeof cmd;
  cmd.archive = archive.c_str();
  cmd.rootFolder = root.c_str();
  cmd.passPhrase = c.pass;
  cmd.level = c.level;
  ASSERT_EQ(zipRunCommand(cmd), DZIP_OK);
  const std::string pass = c.pass ? std::string("-P ") + quoted(c.pass) + " " : "";
  // An independent reader checks the archive first, so an error shared by our writer and reader
  // cannot pass unnoticed.
  EXPECT_EQ(shell("unzip -tq " + pass + quoted(archive) + " >/dev/null"), 0);
  const fs::path out = dir.path() / "back";
  EXPECT_EQ(zipExtractAll(archive, out.string(), c.pass, 2, ZipExtractOptions(), nullptr), DUNZIP_OK);
  EXPECT_TRUE(sameTree(kBoundarySource, out));
}

// Level -1 is labelled 6, giving level6_plain; adding an explicit level 6 case would produce a
// duplicate test name.
std::string writerLabel(const ::testing::TestParamInfo<BoundaryWriterCase>& info) {
  return "level" + std::to_string(info.param.level < 0 ? 6 : info.param.level) +
         (info.param.pass ? "_pass" : "_plain");
}

INSTANTIATE_TEST_SUITE_P(Levels, BoundaryWriter,
                         ::testing::Values(BoundaryWriterCase{0, nullptr}, BoundaryWriterCase{0, "qw_mpf"},
                                           BoundaryWriterCase{1, nullptr}, BoundaryWriterCase{1, "qw_mpf"},
                                           BoundaryWriterCase{-1, nullptr}, BoundaryWriterCase{-1, "qw_mpf"},
                                           BoundaryWriterCase{9, nullptr}, BoundaryWriterCase{9, "qw_mpf"}),
                         writerLabel);

}  // namespace
