// Round trips between Info-ZIP zip/unzip and our reader and writer, compared
// byte for byte with diff -r.
#include <gtest/gtest.h>

#include <cctype>

#include "zip_reader.h"
#include "zip_test_util.h"
#include "zip_writer.h"

namespace {

// The writer's temporary file beside the archive: its name, then ".~dz" and more.
bool hasWriterTemp(const std::string& archive) {
  // The archive must be given with its folder, because an empty parent path makes the directory
  // iterator throw. For ours.zip, any name beside it that begins with "ours.zip.~dz" counts.
  const fs::path a(archive);
  for (auto& e : fs::directory_iterator(a.parent_path()))
    if (e.path().filename().string().rfind(a.filename().string() + ".~dz", 0) == 0) return true;
  return false;
}

// The writer's record that adds the `count` listed paths to `archive` at the
// default level.
DzipCommand listCommand(const std::string& archive, const char* const* inputs, int32_t count) {
  // The braces zero every field not set here, so there is no root folder and no pass phrase. The
  // record keeps bare pointers into archive and inputs, which must outlive the call that uses it.
  DzipCommand cmd{};
  // The writer checks this size and answers DZIP_ERR_RECORD when it is wrong, as the "wrong size"
  // case further down shows.
  cmd.structSize = sizeof cmd;
  cmd.archive = archive.c_str();
  cmd.inputs = inputs;
  cmd.inputCount = count;
  cmd.level = -1;
  return cmd;
}

struct InfoZipCase {
  const char* label;
  const char* command;  // run in the source tree; writes ../in.zip
  const char* pass;
  const char* compareWith;  // "" = the whole tree, else one file vs the member "-"
};

// Each command runs inside the source tree but writes one level up, so "zip -r ." cannot pack its
// own output. Through a pipe zip cannot seek back to fill in sizes, so it has to put them after
// the data. The phrase after -P must equal the pass column.
const InfoZipCase kInfoZipCases[] = {
    {"flat files, no -r", "zip -q -P pw ../in.zip big.bin top.txt empty.txt", "pw", "flat"},
    {"tree with -r", "zip -r -q -P pw ../in.zip .", "pw", ""},
    {"tree, no pass phrase", "zip -r -q ../in.zip .", nullptr, ""},
    {"tree, stored", "zip -r -q -0 -P pw ../in.zip .", "pw", ""},
    {"tree, zip64 forced", "zip -r -q -fz -P pw ../in.zip .", "pw", ""},
    {"zip64 forced, no pass phrase", "zip -r -q -fz ../in.zip .", nullptr, ""},
    {"written to a pipe", "zip -r -q -P pw - . | cat > ../in.zip", "pw", ""},
    {"pipe, no pass phrase", "zip -r -q - . | cat > ../in.zip", nullptr, ""},
    {"data from stdin", "zip -q -P pw ../in.zip - < big.bin", "pw", "-"},
};

class InfoZipToOurs : public ::testing::TestWithParam<InfoZipCase> {};

TEST_P(InfoZipToOurs, ExtractsByteIdentical) {
  const InfoZipCase& c = GetParam();
  ScratchDir dir;
  const fs::path src = dir.path() / "src";
  // Each half of big.bin is 3 MiB, so the file has 6291456 bytes. Size and seed are fixed, so
  // every run packs the same data.
  makeSourceTree(src, 3 * 1024 * 1024, 1);
  ASSERT_EQ(shell("cd " + quoted(src.string()) + " && " + c.command), 0) << c.command;
  for (int threads : {1, 2}) {
    const fs::path out = dir.path() / ("out" + std::to_string(threads));
    // Starts at a value no good run gives, so the 0 expected below must have been written by the
    // call.
    uint64_t failed = 99;
    EXPECT_EQ(zipExtractAll(dir / "in.zip", out.string(), c.pass, threads, ZipExtractOptions(), &failed),
              DUNZIP_OK) << c.label;
    EXPECT_EQ(failed, 0u);
    if (std::string(c.compareWith) == "") {
      EXPECT_TRUE(sameTree(src, out)) << c.label;
      EXPECT_EQ(treeOf(src), treeOf(out)) << c.label;  // empty folders too
    } else if (std::string(c.compareWith) == "-") {
      // When zip reads from standard input it names the member "-", so that file is compared with
      // the data that was piped in.
      EXPECT_EQ(readAll(out / "-"), readAll(src / "big.bin"));
    } else {
      // Without -r only the three named files may appear; the rest of the source tree must not.
      EXPECT_EQ(treeOf(out), (std::set<std::string>{"big.bin", "top.txt", "empty.txt"}));
      for (const char* f : {"big.bin", "top.txt", "empty.txt"})
        EXPECT_EQ(readAll(out / f), readAll(src / f)) << f;
    }
  }
}

// A test name from a case label: letters and digits only.
template <typename Case>
std::string labelOf(const ::testing::TestParamInfo<Case>& info) {
  std::string out;
  // Labels must stay different once blanks and punctuation are gone, since googletest rejects
  // duplicate names: "tree, stored" becomes treestored. The cast is needed because isalnum is
  // undefined for negative char values.
  for (const char* p = info.param.label; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) out += *p;
  return out;
}

INSTANTIATE_TEST_SUITE_P(Archives, InfoZipToOurs, ::testing::ValuesIn(kInfoZipCases), labelOf<InfoZipCase>);

struct WriterCase {
  const char* label;
  const char* pass;
  int level;
};

// Level -1 is the default, 0 stores without compressing, and a null phrase leaves the archive
// unencrypted.
const WriterCase kWriterCases[] = {
    {"deflate, pass phrase", "qw_mpf", -1},
    {"deflate 9, no pass phrase", nullptr, 9},
    {"stored, pass phrase", "qw_mpf", 0},
    {"deflate 1, pass phrase", "x", 1},
};

class OursToInfoZip : public ::testing::TestWithParam<WriterCase> {};

TEST_P(OursToInfoZip, UnzipExtractsByteIdentical) {
  const WriterCase& c = GetParam();
  ScratchDir dir;
  const fs::path src = dir.path() / "src";
  makeSourceTree(src, 3 * 1024 * 1024, 1);
  DzipCommand cmd{};
  cmd.structSize = sizeof cmd;
  // The record holds only pointers, so these strings need names of their own; c_str() of a
  // temporary would dangle before zipRunCommand reads it.
  const std::string archive = dir / "ours.zip";
  const std::string root = src.string();
  cmd.archive = archive.c_str();
  cmd.rootFolder = root.c_str();
  cmd.passPhrase = c.pass;
  cmd.level = c.level;
  ASSERT_EQ(zipRunCommand(cmd), DZIP_OK) << c.label;
  EXPECT_FALSE(hasWriterTemp(archive));
  // Without a phrase the option is left out entirely, so unzip has to open the archive as an
  // unencrypted one.
  const std::string pass = c.pass ? std::string("-P ") + quoted(c.pass) + " " : "";
  const fs::path out = dir.path() / "unzipped";
  ASSERT_EQ(shell("unzip -q " + pass + quoted(archive) + " -d " + quoted(out.string())), 0) << c.label;
  EXPECT_TRUE(sameTree(src, out)) << c.label;
  EXPECT_EQ(treeOf(src), treeOf(out));
  // And Info-ZIP's own test of the archive.
  EXPECT_EQ(shell("unzip -tq " + pass + quoted(archive) + " >/dev/null"), 0);
  // Our reader agrees.
  const fs::path back = dir.path() / "back";
  EXPECT_EQ(zipExtractAll(archive, back.string(), c.pass, 1, ZipExtractOptions(), nullptr), DUNZIP_OK);
  EXPECT_TRUE(sameTree(src, back));
}

INSTANTIATE_TEST_SUITE_P(Writer, OursToInfoZip, ::testing::ValuesIn(kWriterCases), labelOf<WriterCase>);

TEST(ZipWriterCommand, InputListStoresFilesByNameAndFoldersWithTheirTree) {
  ScratchDir dir;
  const fs::path src = dir.path() / "src";
  makeSourceTree(src, 3 * 1024 * 1024, 1);
  const std::string archive = dir / "list.zip";
  const std::string file = (src / "top.txt").string(), folder = (src / "sub").string();
  const char* inputs[] = {file.c_str(), folder.c_str()};
  ASSERT_EQ(zipRunCommand(listCommand(archive, inputs, 2)), DZIP_OK);
  const fs::path out = dir.path() / "out";
  ASSERT_EQ(shell("unzip -q " + quoted(archive) + " -d " + quoted(out.string())), 0);
  // Members are named from the last component of each input, not from its full path: the file
  // becomes top.txt and the folder keeps "sub/" in front of its contents. An exact set also shows
  // that nothing else from the source tree was added.
  EXPECT_EQ(treeOf(out), (std::set<std::string>{"top.txt", "sub/", "sub/a.txt", "sub/deep/",
                                                "sub/deep/empty2.dat", "sub/deep/noise.bin"}));
  EXPECT_TRUE(sameTree(src / "sub", out / "sub"));
}

TEST(ZipWriterCommand, RejectsBadRecordsAndMissingInputsWithoutLeavingAnArchive) {
  ScratchDir dir;
  const std::string archive = dir / "bad.zip";
  const std::string missing = dir / "no-such-folder";
  // Despite its name this record must fail too, because its root folder does not exist. The other
  // cases change one field of it and expect DZIP_ERR_RECORD, so the record has to be checked
  // before the input is looked up.
  DzipCommand good{};
  good.structSize = sizeof good;
  good.archive = archive.c_str();
  good.rootFolder = missing.c_str();
  good.level = -1;
  struct {
    const char* label;
    DzipCommand cmd;
    DzipResult expected;
  } cases[] = {
      {"missing root", good, DZIP_ERR_INPUT},
      {"wrong size", [&] { DzipCommand c = good; c.structSize = 4; return c; }(), DZIP_ERR_RECORD},
      {"no archive", [&] { DzipCommand c = good; c.archive = nullptr; return c; }(), DZIP_ERR_RECORD},
      {"level 10", [&] { DzipCommand c = good; c.level = 10; return c; }(), DZIP_ERR_RECORD},
      {"nothing to add", [&] { DzipCommand c = good; c.rootFolder = nullptr; return c; }(), DZIP_ERR_RECORD},
  };
  for (auto& c : cases) {
    EXPECT_EQ(zipRunCommand(c.cmd), c.expected) << c.label;
    // The scratch folder starts empty and is shared by all cases, so any archive, temporary file
    // or newly made root folder shows up here.
    EXPECT_TRUE(treeOf(dir.path()).empty()) << c.label;
  }
}

TEST(ZipWriterCommand, FailedWriteLeavesAnExistingArchiveAlone) {
  ScratchDir dir;
  const std::string archive = dir / "keep.zip";
  writeAll(archive, "old archive");
  const std::string file = dir / "there.txt";
  writeAll(file, "x");
  const std::string missing = dir / "missing.txt";
  // The readable file comes first and the missing one second, so one usable input must not be
  // enough for the old archive to be replaced.
  const char* inputs[] = {file.c_str(), missing.c_str()};
  EXPECT_EQ(zipRunCommand(listCommand(archive, inputs, 2)), DZIP_ERR_INPUT);
  EXPECT_EQ(readAll(archive), "old archive");
  EXPECT_FALSE(hasWriterTemp(archive));
}

}  // namespace
