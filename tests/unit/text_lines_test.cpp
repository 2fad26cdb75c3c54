/*
 * Checks line reading and writing against raw file bytes, so that line ends are seen exactly as
 * they lie on disk. The fixture gives each file test an empty scratch folder and removes it
 * afterwards. The field cases need no folder; they run each text through GetDelimitedField and
 * DelimitedLine, which must give the same answer.
 */
#include "deploy/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"

namespace {

const char kFolder[] = "C:\\text lines test";

class TextLinesTest : public ::testing::Test {
 protected:
  // Removing the folder before making it clears out files that an interrupted run may have left,
  // since TearDown did not run then.
  void SetUp() override {
    RemovePath(kFolder);
    MakeFolders(kFolder);
  }
  void TearDown() override { RemovePath(kFolder); }
  static std::string File(const char* name) { return std::string(kFolder) + "\\" + name; }
};

TEST_F(TextLinesTest, ReadSplitsAtLineEnds) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a\nb", {"a", "b"}},               // last line without LF
      {"a\nb\n", {"a", "b"}},             // one final LF adds nothing
      {"a\nb\n\n", {"a", "b", ""}},       // two final LFs: one empty entry last
      {"a\r\nb\r\n", {"a", "b"}},         // CR LF is one line end
      {"a\r\n\r\nb", {"a", "", "b"}},     // an empty line in the middle
      {"\n", {""}},
      {"", {}},
      {"x\ry\n", {"x\ry"}},               // a CR not before LF stays
  };
  for (const Case& c : cases) {
    WriteFileBytes(File("in.txt"), c.bytes);
    // The list starts with an entry so that a read that appends instead of replacing shows up as
    // an extra first line.
    std::vector<std::string> lines = {"left over"};
    EXPECT_EQ(ReadTextLines(File("in.txt"), lines), static_cast<int>(c.lines.size())) << c.bytes;
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

TEST_F(TextLinesTest, ReadKeepsLongLinesWhole) {
  // 70000 characters are more than 64 KB (65536), so a reader with a fixed buffer of that size
  // would cut or split this line.
  std::string longLine(70000, 'q');
  WriteFileBytes(File("long.txt"), longLine + "\r\nshort");
  std::vector<std::string> lines;
  // A wrong count must end the test here, because the next checks index both entries.
  ASSERT_EQ(ReadTextLines(File("long.txt"), lines), 2);
  EXPECT_EQ(lines[0], longLine);
  EXPECT_EQ(lines[1], "short");
}

TEST_F(TextLinesTest, ReadOfMissingFileOrEmptyPathGivesAnEmptyList) {
  for (const std::string& path : {File("missing.txt"), std::string()}) {
    std::vector<std::string> lines = {"stale"};
    EXPECT_EQ(ReadTextLines(path, lines), 0) << path;
    EXPECT_TRUE(lines.empty()) << path;
  }
}

TEST_F(TextLinesTest, WriteReplacesOrAppendsWithCrLf) {
  EXPECT_EQ(WriteTextLines({"one", "", "three"}, File("out.txt"), false), 3);
  EXPECT_EQ(ReadFileBytes(File("out.txt")), "one\r\n\r\nthree\r\n");
  // The result counts the lines of this call only: 1, although the file then holds four.
  EXPECT_EQ(WriteTextLines({"four"}, File("out.txt"), true), 1);
  EXPECT_EQ(ReadFileBytes(File("out.txt")), "one\r\n\r\nthree\r\nfour\r\n");
  EXPECT_EQ(WriteTextLines({"new"}, File("out.txt"), false), 1);
  EXPECT_EQ(ReadFileBytes(File("out.txt")), "new\r\n");
  // What was written reads back the same.
  std::vector<std::string> lines;
  WriteTextLines({"a=b", "", "c"}, File("out.txt"), false);
  ReadTextLines(File("out.txt"), lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"a=b", "", "c"}));
}

TEST_F(TextLinesTest, WriteOfEmptyListTruncates) {
  WriteFileBytes(File("out.txt"), "old contents\r\n");
  EXPECT_EQ(WriteTextLines({}, File("out.txt"), false), 0);
  // An empty list still opens the file for replacing, so the file stays with no bytes in it
  // instead of being deleted.
  EXPECT_TRUE(FileExists(File("out.txt")));
  EXPECT_EQ(ReadFileBytes(File("out.txt")), "");
}

TEST_F(TextLinesTest, WriteThatCannotOpenReturnsZero) {
  EXPECT_EQ(WriteTextLines({"x"}, std::string(kFolder) + "\\no such folder\\out.txt", false), 0);
  EXPECT_EQ(WriteTextLines({"x"}, "", false), 0);
  EXPECT_EQ(WriteTextLines({"x"}, "", true), 0);
}

TEST(DelimitedField, PicksTheNthField) {
  struct Case {
    const char* text;
    int index;
    const char* field;
  };
  // Indexes count from 0. "A==C" has the fields "A", "" and "C", so index 1 is empty and index 2
  // is "C". An index past the last field is empty too, so a caller cannot tell a missing field
  // from an empty one. Spaces around a field are kept.
  const std::vector<Case> cases = {
      {"A=B", 2, ""},     {"ABC", 0, "ABC"}, {"A=B=C", 1, "B"}, {"A=B=C", 2, "C"},
      {"A=B=C", 3, ""},   {"=B", 0, ""},     {"A==C", 1, ""},   {"A==C", 2, "C"},
      {"A=", 1, ""},      {"", 0, ""},       {"I|X= 1 ", 1, " 1 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetDelimitedField(c.text, c.index, '='), c.field) << c.text << " #" << c.index;
    EXPECT_EQ(DelimitedLine(c.text, '=').GetField(c.index), c.field) << c.text << " #" << c.index;
  }
  EXPECT_EQ(DelimitedLine("a|b|c", '|').GetField(1), "b");
}

}  // namespace
