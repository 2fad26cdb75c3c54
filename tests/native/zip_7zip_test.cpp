// 7-Zip (7zz a -tzip) as a second writer next to Info-ZIP: archives made at test
// time, extracted by our reader and compared byte for byte with diff -r.  7zz is
// installed by tools/setup.sh; a missing 7zz fails these tests.
//
// What 7-Zip writes, as the cases below check it:
//  - to a file: sizes in the local headers, no data descriptors;
//  - to stdout (-so, also for -si input): data descriptors (flag bit 3, with the
//    signature, 32-bit sizes) on every file member;
//  - ZIP64 end records (locator and 56-byte record, 0xffff in the old count) only
//    when the count or the sizes need them; it has no switch to force them for a
//    small archive (-mzip64 and the like are refused as invalid arguments).
//  - -mem=ZipCrypto encrypts empty files too; -mem=AES256 gives method 99.
#include <gtest/gtest.h>

#include <cctype>

#include "zip_reader.h"
#include "zip_test_util.h"

namespace {

const std::string k7zz = "7zz a -tzip -bd -bso0 -bsp0 ";


// True if the end record is preceded by a ZIP64 locator.
bool hasZip64EndRecords(const fs::path& archive) {
  const std::string data = readAll(archive);
  const size_t end = data.rfind(std::string("PK\x05\x06", 4));
  return end != std::string::npos && end >= 20 + 56 &&
         data.compare(end - 20, 4, std::string("PK\x06\x07", 4)) == 0 &&
         data.find(std::string("PK\x06\x06", 4), end - 20 - 56) == end - 20 - 56;
}

// The records of every member, as our reader sees them.
std::vector<ZipEntry> entriesOf(const fs::path& archive) {
  std::vector<ZipEntry> out;
  ZipReader reader;
  if (reader.open(archive.string()) != DUNZIP_OK) return out;
  for (uint64_t i = 0; i < reader.entryCount(); ++i) {
    ZipEntry e;
    if (reader.entry(i, &e) != DUNZIP_OK) return {};
    out.push_back(e);
  }
  return out;
}

bool isFolderName(const std::string& name) { return !name.empty() && name.back() == '/'; }

// Every path below root is a folder (and no temporary file stayed).
bool onlyFolders(const fs::path& root) {
  for (const std::string& p : treeOf(root))
    if (p.back() != '/') return false;
  return true;
}

std::string run7zz(const fs::path& src, const std::string& command) {
  return "cd " + quoted(src.string()) + " && " + command;
}

struct SevenZipCase {
  const char* label;
  std::string command;      // run in the source tree; writes ../in.zip
  const char* pass;
  const char* single;       // nullptr: the whole tree; else the one member, made from big.bin
  bool descriptors;         // every file member has flag bit 3
  bool encrypted;           // every file member has flag bit 0
  int bigMethod;            // the method of the big member
};

const SevenZipCase kSevenZipCases[] = {
    {"deflated tree", k7zz + "../in.zip .", nullptr, nullptr, false, false, 8},
    {"deflated tree, level 9", k7zz + "-mx9 ../in.zip .", nullptr, nullptr, false, false, 8},
    {"stored tree", k7zz + "-mx0 ../in.zip .", nullptr, nullptr, false, false, 0},
    {"ZipCrypto tree", k7zz + "-pqw_mpf -mem=ZipCrypto ../in.zip .", "qw_mpf", nullptr, false, true, 8},
    {"ZipCrypto stored tree", k7zz + "-mx0 -pqw_mpf -mem=ZipCrypto ../in.zip .", "qw_mpf", nullptr, false,
     true, 0},
    {"tree to stdout", k7zz + "-an -so . | cat > ../in.zip", nullptr, nullptr, true, false, 8},
    {"ZipCrypto tree to stdout", k7zz + "-pqw_mpf -mem=ZipCrypto -an -so . | cat > ../in.zip", "qw_mpf",
     nullptr, true, true, 8},
    {"stdin to a file", k7zz + "-sifrom_stdin.bin ../in.zip < big.bin", nullptr, "from_stdin.bin", false,
     false, 8},
    {"stdin to stdout", k7zz + "-sifrom_stdin.bin -an -so < big.bin | cat > ../in.zip", nullptr,
     "from_stdin.bin", true, false, 8},
    {"ZipCrypto stdin to stdout",
     k7zz + "-sifrom_stdin.bin -pqw_mpf -mem=ZipCrypto -an -so < big.bin | cat > ../in.zip", "qw_mpf",
     "from_stdin.bin", true, true, 8},
};

class SevenZipToOurs : public ::testing::TestWithParam<SevenZipCase> {};

TEST_P(SevenZipToOurs, ExtractsByteIdenticalAndRefusesWrongPassPhrases) {
  const SevenZipCase& c = GetParam();
  ScratchDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path archive = dir.path() / "in.zip";
  makeSourceTree(src, 2 * 1024 * 1024, 11);
  ASSERT_EQ(shell(run7zz(src, c.command)), 0) << c.command << " (is 7zz installed? tools/setup.sh)";

  // The archive has the shape this case is about.
  const std::vector<ZipEntry> entries = entriesOf(archive);
  ASSERT_FALSE(entries.empty()) << c.label;
  EXPECT_FALSE(hasZip64EndRecords(archive)) << c.label;
  bool sawBig = false;
  for (const ZipEntry& e : entries) {
    if (isFolderName(e.name)) continue;
    EXPECT_EQ((e.flags & 8) != 0, c.descriptors) << c.label << " " << e.name;
    EXPECT_EQ(e.isEncrypted(), c.encrypted) << c.label << " " << e.name;
    if (e.name == (c.single ? c.single : "big.bin")) {
      sawBig = true;
      EXPECT_EQ(e.method, c.bigMethod) << c.label;
    }
  }
  EXPECT_TRUE(sawBig) << c.label;

  for (int threads : {1, 2}) {
    const fs::path out = dir.path() / ("out" + std::to_string(threads));
    uint64_t failed = 99;
    EXPECT_EQ(zipExtractAll(archive.string(), out.string(), c.pass, threads, ZipExtractOptions(), &failed),
              DUNZIP_OK) << c.label;
    EXPECT_EQ(failed, 0u) << c.label;
    if (c.single) {
      EXPECT_EQ(treeOf(out), std::set<std::string>{c.single}) << c.label;
      EXPECT_EQ(readAll(out / c.single), readAll(src / "big.bin")) << c.label;
    } else {
      EXPECT_TRUE(sameTree(src, out)) << c.label;
      EXPECT_EQ(treeOf(src), treeOf(out)) << c.label;  // empty folders too
    }
  }

  // A wrong or missing pass phrase: an error for every member with data, no file
  // of them left.  One wrong pass phrase in 256 passes a member's check byte; a
  // member with data then fails its CRC, but an empty one has nothing more to
  // check and is written (empty, all it holds).  That is the format, not a fault.
  if (!c.encrypted) return;
  for (const char* wrong : {static_cast<const char*>(nullptr), "", "qw_mpF", "wrong"}) {
    const fs::path out = dir.path() / "refused";
    uint64_t failed = 0;
    const DunzipResult r = zipExtractAll(archive.string(), out.string(), wrong, 1, ZipExtractOptions(), &failed);
    EXPECT_TRUE(r == DUNZIP_ERR_PASSWORD || r == DUNZIP_ERR_CRC || r == DUNZIP_ERR_DATA) << c.label << " " << r;
    size_t files = 0;
    std::set<std::string> written;
    for (const ZipEntry& e : entries) {
      if (isFolderName(e.name)) continue;
      ++files;
      if (!fs::exists(out / e.name)) continue;
      written.insert(e.name);
      EXPECT_EQ(e.size, 0u) << c.label << " " << e.name << " written under a wrong pass phrase";
      EXPECT_TRUE(wrong != nullptr && *wrong != '\0') << c.label << " " << e.name << " written without one";
      EXPECT_EQ(fs::file_size(out / e.name), 0u) << c.label << " " << e.name;
    }
    EXPECT_EQ(failed, files - written.size()) << c.label;
    std::set<std::string> filesLeft;  // nothing else, no temporary file either
    for (const std::string& p : treeOf(out))
      if (p.back() != '/') filesLeft.insert(p);
    EXPECT_EQ(filesLeft, written) << c.label;
    fs::remove_all(out);
  }
}

// A test name from a case label: letters and digits only.
std::string labelOf(const ::testing::TestParamInfo<SevenZipCase>& info) {
  std::string out;
  for (const char* p = info.param.label; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) out += *p;
  return out;
}

INSTANTIATE_TEST_SUITE_P(Archives, SevenZipToOurs, ::testing::ValuesIn(kSevenZipCases), labelOf);

// AES members are strong encryption to us: refused with or without the right pass
// phrase, nothing written.  Folder members are not encrypted and may still be made.
TEST(SevenZipAes, MembersAnswerTheEncryptionErrorAndWriteNothing) {
  ScratchDir dir;
  const fs::path src = dir.path() / "src";
  makeSourceTree(src, 2 * 1024 * 1024, 11);
  for (const std::string& output : {std::string("../in.zip ."), std::string("-an -so . | cat > ../in.zip")}) {
    const std::string command = k7zz + "-pqw_mpf -mem=AES256 " + output;
    ASSERT_EQ(shell(run7zz(src, command)), 0) << command << " (is 7zz installed? tools/setup.sh)";
    const fs::path archive = dir.path() / "in.zip";
    ZipReader reader;
    ASSERT_EQ(reader.open(archive.string()), DUNZIP_OK) << command;
    size_t files = 0;
    for (const char* pass : {"qw_mpf", "wrong", static_cast<const char*>(nullptr)}) {
      const fs::path out = dir.path() / "out";
      fs::create_directories(out);
      files = 0;
      for (uint64_t i = 0; i < reader.entryCount(); ++i) {
        ZipEntry e;
        ASSERT_EQ(reader.entry(i, &e), DUNZIP_OK);
        const DunzipResult r = reader.extract(e, out.string(), pass, ZipExtractOptions());
        if (isFolderName(e.name)) {
          EXPECT_EQ(r, DUNZIP_OK) << e.name;
          continue;
        }
        ++files;
        EXPECT_EQ(e.method, 99) << e.name;
        EXPECT_EQ(r, DUNZIP_ERR_ENCRYPTION) << command << " " << e.name;
      }
      EXPECT_TRUE(onlyFolders(out)) << command;
      uint64_t failed = 0;
      EXPECT_EQ(zipExtractAll(archive.string(), out.string(), pass, 2, ZipExtractOptions(), &failed),
                DUNZIP_ERR_ENCRYPTION) << command;
      EXPECT_EQ(failed, files) << command;
      EXPECT_TRUE(onlyFolders(out)) << command;
      fs::remove_all(out);
    }
    EXPECT_EQ(files, 7u) << command;  // every file of the tree, the empty ones too
    fs::remove(archive);
  }
}

// More than 65,535 members: 7-Zip writes the ZIP64 end records (to a file and to
// stdout alike), and our reader finds every member through them.
TEST(SevenZipZip64, MoreThan65535MembersAreAllFound) {
  ScratchDir dir;
  const fs::path src = dir.path() / "src";
  constexpr int kFolders = 7, kPerFolder = 10000;  // 70,000 files and 7 folders
  auto nameOf = [](int d, int i) { return "d" + std::to_string(d) + "/f" + std::to_string(i); };
  auto contentOf = [](int d, int i) { return i % 3 ? std::string() : "file " + std::to_string(d * kPerFolder + i) + "\n"; };
  for (int d = 0; d < kFolders; ++d) {
    fs::create_directories(src / ("d" + std::to_string(d)));
    for (int i = 0; i < kPerFolder; ++i) std::ofstream(src / nameOf(d, i), std::ios::binary) << contentOf(d, i);
  }
  const size_t members = kFolders * kPerFolder + kFolders;
  for (const std::string& output : {std::string("../in.zip ."), std::string("-an -so . | cat > ../in.zip")}) {
    const std::string command = k7zz + output;
    ASSERT_EQ(shell(run7zz(src, command)), 0) << command << " (is 7zz installed? tools/setup.sh)";
    const fs::path archive = dir.path() / "in.zip";
    EXPECT_TRUE(hasZip64EndRecords(archive)) << command;
    {
      ZipReader reader;
      ASSERT_EQ(reader.open(archive.string()), DUNZIP_OK) << command;
      EXPECT_EQ(reader.entryCount(), members) << command;
      ZipEntry last;
      EXPECT_EQ(reader.entry(members - 1, &last), DUNZIP_OK) << command;
      EXPECT_EQ(reader.entry(members, &last), DUNZIP_END) << command;
    }
    const fs::path out = dir.path() / "out";
    uint64_t failed = 99;
    EXPECT_EQ(zipExtractAll(archive.string(), out.string(), nullptr, 2, ZipExtractOptions(), &failed),
              DUNZIP_OK) << command;
    EXPECT_EQ(failed, 0u) << command;
    EXPECT_EQ(treeOf(out).size(), members) << command;
    for (int d = 0; d < kFolders; ++d)
      for (int i : {0, 1, 2, 3, 4999, 5001, 9998, 9999}) {
        ASSERT_TRUE(fs::exists(out / nameOf(d, i))) << command << " " << nameOf(d, i);
        EXPECT_EQ(readAll(out / nameOf(d, i)), contentOf(d, i)) << command << " " << nameOf(d, i);
      }
    fs::remove_all(out);
    fs::remove(archive);
  }
}

}  // namespace
