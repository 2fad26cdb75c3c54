// The PE reader of the package check on the stand-in programs that the mingw-w64
// cross compilers make (tests/fixtures/programs): what it reads of a sound DLL
// and program, and the reason it gives for headers that point outside the
// file, for every truncation of a DLL too.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tools/pkgbuild/program_image.h"
#include "zip_test_util.h"

namespace {

// The files lie in the folder programs beside the zip fixtures. An empty read counts as a missing
// file. The check is an EXPECT because gtest's ASSERT macros need a function that returns void, so
// the caller goes on with an empty string.
std::string fixture(const std::string& relative) {
  const fs::path path = zipFixtureDir().parent_path() / "programs" / relative;
  const std::string bytes = readAll(path);
  EXPECT_FALSE(bytes.empty()) << path << " is missing: the mingw-w64 cross compilers make it";
  return bytes;
}

// Reads in the byte order of the host, which matches the fields of a PE file on a little-endian
// machine. memcpy takes an unaligned offset; nothing checks the range, so at + 4 must not exceed
// the size.
uint32_t u32(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void put32(std::string* b, size_t at, uint32_t v) { std::memcpy(&(*b)[at], &v, 4); }
void put16(std::string* b, size_t at, uint16_t v) { std::memcpy(&(*b)[at], &v, 2); }

TEST(ProgramImage, ReadsWhatTheInstallerAndThePackageCheckGoBy) {
  ProgramImage image;
  std::string problem;
  ASSERT_TRUE(ReadProgramImage(fixture("package/DUNZIP32.DLL"), &image, &problem)) << problem;
  EXPECT_EQ(image.machine, kMachineI386);
  EXPECT_TRUE(image.library);
  EXPECT_FALSE(image.pe32Plus);
  EXPECT_EQ(image.exports, std::vector<std::string>{"dunzip"});
  EXPECT_TRUE(image.version.present);
  EXPECT_EQ(image.version.String("OriginalFilename"), "DUNZIP32.DLL");
  EXPECT_EQ(image.version.String("ProductName"), "KVR upgrade package");
  EXPECT_FALSE(image.certificateTable);

  // image is the one the DLL was read into. The empty export list below therefore also shows that
  // dunzip does not stay behind from the read before.
  ASSERT_TRUE(ReadProgramImage(fixture("package/qel_inst.exe"), &image, &problem)) << problem;
  EXPECT_FALSE(image.library);
  EXPECT_EQ(image.subsystem, kSubsystemConsole);
  EXPECT_TRUE(image.exports.empty());
  EXPECT_EQ(image.version.String("OriginalFilename"), "qel_inst.exe");

  ASSERT_TRUE(ReadProgramImage(fixture("x64/DUNZIP32.DLL"), &image, &problem)) << problem;
  EXPECT_EQ(image.machine, kMachineAmd64);
  EXPECT_TRUE(image.pe32Plus);
  EXPECT_EQ(image.exports, std::vector<std::string>{"dunzip"});
}

TEST(ProgramImage, HeadersThatPointOutsideTheFileGiveTheReason) {
  const std::string dll = fixture("package/DUNZIP32.DLL");
  ASSERT_GT(dll.size(), 0x400u);
  const size_t pe = u32(dll, 0x3c);
  // 24 is the 4-byte PE signature and the 20-byte file header. Each directory entry takes 8 bytes,
  // address then size: exports at 0, resources at 16, certificates at 32 with their size at 36.
  const size_t directories = pe + 24 + 96;  // PE32 optional header
  struct Case {
    const char* label;
    std::function<void(std::string*)> change;
    const char* problem;
  };
  const Case cases[] = {
      {"text", [](std::string* b) { *b = "just text, no program\r\n"; }, "not a PE file"},
      {"14 bytes of MZ", [](std::string* b) { b->resize(14); },
       "not a PE file: 14 bytes, too short for an MZ header"},
      {"PE header past the end", [](std::string* b) { put32(b, 0x3c, 0xfffffff0u); },
       "not a PE file: an MZ header without a PE header"},
      {"65535 sections", [&](std::string* b) { put16(b, pe + 6, 0xffff); },
       "a damaged PE file: its section table lies outside the file"},
      {"unknown optional header", [&](std::string* b) { put16(b, pe + 24, 0x107); },
       "a damaged PE file: its optional header has the unknown magic 0x107"},
      {"export directory outside", [&](std::string* b) { put32(b, directories, 0x7ffffff0u); },
       "a damaged PE file: its export directory lies outside the file"},
      {"resource directory outside", [&](std::string* b) { put32(b, directories + 16, 0xfffffff8u); },
       "a damaged PE file: its resource directory lies outside the file"},
      {"certificate table past the end", [&](std::string* b) {
         // The certificate entry holds a file offset, not a memory address. 64 bytes from 4 before
         // the end reach 60 bytes past it.
         put32(b, directories + 32, static_cast<uint32_t>(b->size() - 4));
         put32(b, directories + 36, 64); },
       "a damaged PE file: its certificate table lies outside the file"},
      {"certificate table of a length past its own", [&](std::string* b) {
         // Taken before the append, so that it is the offset at which the added entry begins.
         const uint32_t at = static_cast<uint32_t>(b->size());
         // The table's 16 bytes lie within the file, but the entry's own length field says 65535.
         // The explicit length 8 keeps the zero bytes, at which a plain literal would end.
         b->append(std::string("\xff\xff\x00\x00\x00\x02\x02\x00", 8) + std::string(8, '\0'));
         put32(b, directories + 32, at);
         put32(b, directories + 36, 16); },
       "a damaged PE file: its certificate table lies outside the file"},
  };
  for (const Case& c : cases) {
    // Each row edits its own copy, so no damage carries over to the next.
    std::string bytes = dll;
    c.change(&bytes);
    ProgramImage image;
    std::string problem;
    EXPECT_FALSE(ReadProgramImage(bytes, &image, &problem)) << c.label;
    EXPECT_EQ(problem, c.problem) << c.label;
  }

  // Every cut of the file is read within its bytes: it reads whole, or the
  // reason says it is no PE file or a damaged one.
  for (size_t size = 0; size < dll.size(); size += 61) {
    const std::string cut = dll.substr(0, size);
    ProgramImage image;
    std::string problem;
    if (ReadProgramImage(cut, &image, &problem)) continue;
    // 13 and 18 are the lengths of the two prefixes and must change with their wording.
    EXPECT_TRUE(problem.compare(0, 13, "not a PE file") == 0 || problem.compare(0, 18, "a damaged PE file:") == 0)
        << size << ": " << problem;
  }
}

}  // namespace
