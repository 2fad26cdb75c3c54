// SetProfileValue against the system's own WritePrivateProfileStringA on the
// same file: the same bytes wherever the file is in the form the profile
// functions write, and the same keys and values read back by
// GetPrivateProfileSectionA everywhere. Where the system rewrites the whole
// file (Wine drops blank lines and blanks around "=", and turns LF into CR LF)
// our update keeps the other lines as they were, as Windows does.
#include "deploy/profile_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/strings.h"
#include "tests/support/test_env.h"

namespace {

// Every section of the profile file at `path` with its lines as the profile
// functions read them ("key=value", blanks and comments as they take them).
std::vector<std::string> ReadBack(const std::string& path) {
  std::vector<std::string> read;
  std::vector<char> names(1 << 16);
  DWORD got = GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()),
                                             path.c_str());
  for (const char* name = names.data(); name < names.data() + got && *name;
       name += strlen(name) + 1) {
    read.push_back(std::string("[") + name + "]");
    std::vector<char> lines(1 << 16);
    DWORD length = GetPrivateProfileSectionA(name, lines.data(), static_cast<DWORD>(lines.size()),
                                             path.c_str());
    for (const char* line = lines.data(); line < lines.data() + length && *line;
         line += strlen(line) + 1) {
      read.push_back(line);
    }
  }
  return read;
}

TEST(ProfileTextTest, UpdateWritesWhatTheSystemsProfileFunctionWrites) {
  struct Case {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    // Our bytes where the system rewrites lines other than the key's; null
    // where they are the system's.
    const char* ours;
  };
  const Case cases[] = {
      {"empty file", "", "I_Data", "cfgapp.zip", "0001A2004E0F3A21", nullptr},
      {"new key at the end of its section", "[I_Data]\r\na=1\r\n", "I_Data", "b", "2", nullptr},
      {"new key in the first of two sections",
       "[I_Data]\r\na=1\r\n[D_Data]\r\nx=1\r\n", "I_Data", "b", "2", nullptr},
      {"new section at the end", "[I_Data]\r\na=1\r\n", "D_Data", "b", "2", nullptr},
      {"replaced value, names matched without regard to case, the file's key kept",
       "[I_Data]\r\nCfgApp.zip=1\r\nb=1\r\n", "i_data", "CFGAPP.ZIP", "3", nullptr},
      {"the same value: nothing changes", "[I_Data]\r\na=1\r\n", "I_Data", "a", "1", nullptr},
      {"the same value with blanks around it", "[I_Data]\r\na = 1 \r\n", "I_Data", "a", "1",
       nullptr},
      {"the value's case counts", "[I_Data]\r\na=abc\r\n", "I_Data", "a", "ABC", nullptr},
      {"blanks around the replaced key's =", "[I_Data]\r\n  a\t= 1\r\n", "I_Data", "a", "4",
       nullptr},
      {"blanks around another key's =", "[I_Data]\r\na = 1\r\nb  =  2  \r\n", "I_Data", "c", "4",
       "[I_Data]\r\na = 1\r\nb  =  2  \r\nc=4\r\n"},
      {"comments", ";made by hand\r\n[I_Data]\r\n; note\r\na=1 ; inline\r\n", "I_Data", "b",
       "2", nullptr},
      {"LF line ends", "[I_Data]\na=1\n", "I_Data", "b", "2", "[I_Data]\na=1\nb=2\r\n"},
      {"no final line end, new key", "[I_Data]\r\na=1", "I_Data", "b", "2", nullptr},
      {"no final line end, replaced key", "[I_Data]\r\na=1", "I_Data", "a", "2", nullptr},
      {"no final line end, new section", "[I_Data]\r\na=1", "D_Data", "b", "2", nullptr},
      {"only a section line without a line end", "[I_Data]", "I_Data", "b", "2", nullptr},
      {"empty value", "[I_Data]\r\na=1\r\n", "I_Data", "a", "", nullptr},
      {"a key without = gets its value", "[I_Data]\r\na\r\nb=1\r\n", "I_Data", "a", "3", nullptr},
      {"a key without = and the empty value", "[I_Data]\r\na\r\n", "I_Data", "a", "", nullptr},
      {"a key twice: the first counts", "[I_Data]\r\na=1\r\na=2\r\n", "I_Data", "a", "3", nullptr},
      {"a section twice: the first counts",
       "[I_Data]\r\na=1\r\n[I_Data]\r\nb=2\r\n", "I_Data", "b", "3", nullptr},
      {"the key in another section and before any section",
       "x=1\r\n[D_Data]\r\nx=1\r\n[I_Data]\r\na=1\r\n", "I_Data", "x", "2", nullptr},
      {"a section name ends at its last ]", "[a]b]\r\nx=1\r\n", "a]b", "y", "2", nullptr},
      {"a line of [ without ] opens no section", "[bad\r\na=1\r\n", "bad", "b", "2", nullptr},
      {"blank line before the next section",
       "[I_Data]\r\na=1\r\n\r\n[D_Data]\r\nx=1\r\n", "I_Data", "b", "2",
       "[I_Data]\r\na=1\r\nb=2\r\n\r\n[D_Data]\r\nx=1\r\n"},
      {"blank lines at the end", "[I_Data]\r\na=1\r\n\r\n\r\n", "I_Data", "b", "2",
       "[I_Data]\r\na=1\r\nb=2\r\n\r\n\r\n"},
      {"section line with blanks and text after ]", "  [ I_Data ] ; x\r\na=1\r\n", "I_Data",
       "b", "2", "  [ I_Data ] ; x\r\na=1\r\nb=2\r\n"},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[I_Data]\r\na=1\r\n", "I_Data", "b", "2", nullptr},
  };
  ScratchFolder scratch;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A file name of its own per case and side: the system keeps profile files
    // it has read in memory, by name and write time.
    const std::string system = scratch / Format("system%d.ini", n);
    const std::string ours = scratch / Format("ours%d.ini", n);
    ++n;
    ASSERT_TRUE(WriteFileBytes(system, c.before));
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, system.c_str()));
    const std::string systemBytes = ReadFileBytes(system);

    std::string text = c.before;
    const bool changed = SetProfileValue(&text, c.section, c.key, c.value);
    EXPECT_EQ(changed, text != c.before);
    EXPECT_EQ(text, c.ours != nullptr ? std::string(c.ours) : systemBytes);
    if (c.ours != nullptr) {
      EXPECT_NE(systemBytes, c.ours) << "the system keeps these lines too now: drop `ours`";
    }
    ASSERT_TRUE(WriteFileBytes(ours, text));
    EXPECT_EQ(ReadBack(ours), ReadBack(system));
  }
}

}  // namespace
