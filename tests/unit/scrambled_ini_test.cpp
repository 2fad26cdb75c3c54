// The scrambled INI format: round trips across the middle block, partial final
// blocks, damaged images, the in-place unscrambling of a file and INI lookup.
#include "settings/scrambled_ini.h"

#include <gtest/gtest.h>

#include <direct.h>

#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

namespace {

const char kRoot[] = "C:\\Scrambled Ini Test";

std::string Text(size_t length) {
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>((i * 37 + 11) & 0xFF);
  return text;
}

TEST(ScrambledIniTest, RoundTripsTextsOfEveryBlockShape) {
  // Lengths below, at and beyond the middle block (N / 5 / 2), partial final
  // blocks of 1 to 4 plain bytes, bytes 0 and 255.
  const size_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 14, 15, 49, 50, 51, 999, 4096};
  for (size_t length : lengths) {
    std::string plain = Text(length);
    std::vector<uint8_t> image = ScrambleBytes(plain);
    ASSERT_GE(image.size(), 4u);
    EXPECT_EQ(image[3] | (image[2] << 8) | (image[1] << 16) | (image[0] << 24),
              static_cast<int>(length));
    std::string back = "not cleared";
    EXPECT_TRUE(UnscrambleBytes(image, back)) << length;
    EXPECT_EQ(back, plain) << length;
  }
  std::string ini = "[Archives]\r\nPassPhrase=qw_mpf\r\n[APM]\r\nENABLED=1\r\n";
  std::string back;
  EXPECT_TRUE(UnscrambleBytes(ScrambleBytes(ini), back));
  EXPECT_EQ(back, ini);
}

TEST(ScrambledIniTest, SymbolsChangeTheirOperandsAtTheMiddleBlock) {
  // 100 equal bytes: 20 equal plain blocks, middle block 10. Equal blocks on the
  // same side of the middle scramble alike; across it they differ.
  std::vector<uint8_t> image = ScrambleBytes(std::string(100, 'Q'));
  ASSERT_EQ(image.size(), 4u + 20 * 8);
  auto block = [&image](int n) { return std::vector<uint8_t>(image.begin() + 4 + 8 * n, image.begin() + 12 + 8 * n); };
  EXPECT_EQ(block(0), block(9));
  EXPECT_EQ(block(10), block(19));
  EXPECT_NE(block(9), block(10));
  for (uint8_t b : image) EXPECT_NE(b, 'Q');
}

TEST(ScrambledIniTest, FinalBlockOfThreeSymbolsGivesOnePlainByte) {
  std::vector<uint8_t> image = ScrambleBytes("AB");  // 4 symbols, 2 bytes
  ASSERT_EQ(image.size(), 8u);
  image.pop_back();  // 3 symbols left
  std::string plain;
  EXPECT_TRUE(UnscrambleBytes(image, plain));
  EXPECT_EQ(plain, "A");
}

TEST(ScrambledIniTest, ImagesShorterThanTheHeaderFailAndAnEmptyBodyIsEmpty) {
  std::string plain = "untouched";
  EXPECT_FALSE(UnscrambleBytes({}, plain));
  EXPECT_FALSE(UnscrambleBytes({0, 0, 1}, plain));
  EXPECT_EQ(plain, "untouched");
  EXPECT_TRUE(UnscrambleBytes({0, 0, 0, 0}, plain));
  EXPECT_EQ(plain, "");
  EXPECT_TRUE(UnscrambleBytes({0, 0, 0, 9}, plain)) << "the header's length does not cut the body";
  EXPECT_EQ(plain, "");
}

class ScrambledFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[MAX_PATH] = {};
    _getcwd(dir, MAX_PATH);
    saved_ = dir;
    RemovePath(kRoot);
    MakeFolders(std::string(kRoot) + "\\work");
    _chdir((std::string(kRoot) + "\\work").c_str());
  }
  void TearDown() override {
    _chdir(saved_.c_str());
    RemovePath(kRoot);
  }
  std::string saved_;
};

TEST_F(ScrambledFileTest, UnscrambleIniFileReplacesTheFileByWayOfThePlainPath) {
  std::string path = std::string(kRoot) + "\\QelData.ini";
  std::string plainPath = std::string(kRoot) + "\\private\\qel00002.tmp";
  MakeFolders(std::string(kRoot) + "\\private");
  std::string plain = "[APM]\r\nENABLED=1\r\n" + std::string(300, 'x');
  ASSERT_TRUE(WriteScrambledFile(path, plain));
  EXPECT_NE(ReadFileBytes(path), plain);
  std::string read;
  EXPECT_TRUE(ReadScrambledFile(path, read));
  EXPECT_EQ(read, plain);
  EXPECT_EQ(ReadFileBytes(path).size(), ScrambleBytes(plain).size()) << "reading leaves the file";

  EXPECT_TRUE(UnscrambleIniFile(path, plainPath));
  EXPECT_EQ(ReadFileBytes(path), plain);
  EXPECT_FALSE(FileExists(plainPath));
  EXPECT_TRUE(ListFolder(std::string(kRoot) + "\\work").empty()) << "nothing in the current folder";
}

TEST_F(ScrambledFileTest, FailuresLeaveTheFileAndNoPlainText) {
  std::string plainPath = std::string(kRoot) + "\\private\\qel00002.tmp";
  MakeFolders(std::string(kRoot) + "\\private");
  auto leftovers = [&] {
    std::vector<std::string> names = ListFolder(std::string(kRoot) + "\\private");
    for (const std::string& name : ListFolder(std::string(kRoot) + "\\work")) names.push_back(name);
    return names;
  };

  std::string shortFile = std::string(kRoot) + "\\short.ini";
  WriteFileBytes(shortFile, std::string("\0\0\1", 3));
  EXPECT_FALSE(UnscrambleIniFile(shortFile, plainPath));
  EXPECT_EQ(ReadFileBytes(shortFile), std::string("\0\0\1", 3));
  std::string plain;
  EXPECT_FALSE(ReadScrambledFile(shortFile, plain));
  EXPECT_FALSE(ReadScrambledFile(std::string(kRoot) + "\\missing.ini", plain));
  EXPECT_FALSE(UnscrambleIniFile(std::string(kRoot) + "\\missing.ini", plainPath));

  // The plain text cannot be made, or cannot be moved over a file that someone
  // holds open: the file stays whole, read-only as it was.
  std::string scrambled = std::string(kRoot) + "\\QelData.ini";
  ASSERT_TRUE(WriteScrambledFile(scrambled, "[APM]\r\nENABLED=1\r\n"));
  const std::string before = ReadFileBytes(scrambled);
  EXPECT_FALSE(UnscrambleIniFile(scrambled, std::string(kRoot) + "\\no such folder\\x.tmp"));
  SetFileAttributesA(scrambled.c_str(), FILE_ATTRIBUTE_READONLY);
  {
    ScopedHandle holder(CreateFileA(scrambled.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    EXPECT_FALSE(UnscrambleIniFile(scrambled, plainPath));
  }
  EXPECT_EQ(ReadFileBytes(scrambled), before);
  EXPECT_NE(GetFileAttributesA(scrambled.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(leftovers(), std::vector<std::string>()) << "no stray plain-text file";
  // Read-only and let be, it is replaced by its plain text in one step.
  EXPECT_TRUE(UnscrambleIniFile(scrambled, plainPath));
  EXPECT_EQ(ReadFileBytes(scrambled), "[APM]\r\nENABLED=1\r\n");
  SetFileAttributesA(scrambled.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(leftovers(), std::vector<std::string>());

  std::string empty = std::string(kRoot) + "\\empty.ini";
  WriteFileBytes(empty, std::string("\0\0\0\0", 4));
  EXPECT_TRUE(UnscrambleIniFile(empty, plainPath));
  EXPECT_TRUE(FileExists(empty));
  EXPECT_EQ(ReadFileBytes(empty), "");
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// Files as the application writes them, worked out symbol by symbol from the
// format and the scrambler's constants rather than by our own writer. A symbol
// s stands for any byte b with ((b + 0x35 - 0x12) mod 256) / 7 == s before the
// middle block and ((b + 0x5A - 0x07) mod 256) / 6 == s from it on; each block
// below uses bytes from both ends of those ranges, so that an operand off by
// one either way changes the text. Both have middle block (N / 5) / 2 = 1.
TEST_F(ScrambledFileTest, FilesWorkedOutByHandUnscrambleToTheirIniText) {
  const struct {
    const char* name;
    std::string image;
    std::string plain;
  } files[] = {
      // "[APM]\r\nENABLED=1\r\n", N = 18: three full blocks and a final one of
      // five symbols (three plain bytes). Block 0 "[APM]" is the symbols
      // 27 10 16 0 21 6 21 11; 0xE3 is a non-zero byte standing for 0.
      {"short QelData.ini",
       std::string("\x00\x00\x00\x12"
                   "\x9A\x29\x4D\xE3\x70\x0D\x70\x30"   // [APM]
                   "\xFB\x12\xB9\xEE\xC5\xDC\xCB\xE2"   // \r\nENA: 13 16 2 10 4 7 5 8
                   "\xBE\xB9\x24\xE9\xCA\xB9\x30\xD7"   // BLED=: 2 2 19 10 4 2 21 7
                   "\x13\xE8\xBF\x2A\x00",              // 1\r\n: 17 9 3 20 0
                   33),
       "[APM]\r\nENABLED=1\r\n"},
      // "[APM]\nENABLED=1\n", N = 16: the final block has three symbols and gives
      // one plain byte, 0x0A = 10 | (8 << 5) cut to 8 bits; its third symbol
      // (0x7F) is not used.
      {"final block of three symbols",
       std::string("\x00\x00\x00\x10"
                   "\xA0\x23\x53\x00\x76\x07\x76\x2A"   // [APM]: 27 10 16 0 21 6 21 11
                   "\xEE\xDD\x18\x55\x2A\xAD\xE8\xDD"   // \nENAB: 10 8 17 28 20 0 9 8
                   "\xF5\xEE\x13\xE2\x25\x66\xC5\xD6"   // LED=1: 12 10 17 8 20 30 4 6
                   "\xEE\xDD\x7F",                      // \n: 10 8, unused
                   31),
       "[APM]\nENABLED=1\n"},
  };
  const std::string path = std::string(kRoot) + "\\QelData.ini";
  const std::string plainPath = std::string(kRoot) + "\\work\\qel00001.tmp";
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    WriteFileBytes(path, file.image);
    ASSERT_TRUE(UnscrambleIniFile(path, plainPath));
    EXPECT_EQ(ReadFileBytes(path), file.plain);
    EXPECT_EQ(GetPrivateProfileIntA("APM", "ENABLED", 0, path.c_str()), 1);
  }
}

TEST(ScrambledIniTest, FindIniValueLikeTheProfileReader) {
  const std::string text =
      "; comment\r\n[Other]\r\nPassPhrase=wrong\r\n[ archives ]\r\n  passphrase =  qw_mpf \r\n"
      "Empty=\r\n[APM]\nENABLED=1";
  const struct {
    const char* section;
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {"Archives", "PassPhrase", true, "qw_mpf"}, {"OTHER", "passphrase", true, "wrong"},
      {"Archives", "Empty", true, ""},            {"APM", "ENABLED", true, "1"},
      {"Archives", "ENABLED", false, ""},         {"Missing", "PassPhrase", false, ""},
  };
  for (const auto& c : cases) {
    std::string value = "unset";
    EXPECT_EQ(FindIniValue(text, c.section, c.key, value), c.found) << c.section << "/" << c.key;
    EXPECT_EQ(value, c.found ? c.value : "unset") << c.section << "/" << c.key;
  }
}

}  // namespace
