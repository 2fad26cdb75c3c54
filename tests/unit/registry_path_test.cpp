/*
 * Checks the registry helpers against the real registry, under one test key in HKEY_LOCAL_MACHINE
 * that the fixture deletes before and after each test. Values are mostly written through one route
 * and read through another, such as a raw write followed by RegReadString, so that a mistake
 * shared by a reader and a writer cannot hide itself. The cases cover how a key path is taken
 * apart, which value types and byte layouts count as a string, when ValueHolds sees a value as
 * equal, and what a Unicode read gives beyond the ANSI one. The tests need the right to write to
 * HKEY_LOCAL_MACHINE.
 */
#include "env/registry_path.h"

#include <gtest/gtest.h>

#include "framework/registry_value.h"
#include "framework/scoped_handles.h"
#include "tests/support/test_env.h"

namespace {

const char kBase[] = "Software\\QelRegistryPathTest";

class RegistryPathTest : public ::testing::Test {
 protected:
  // Deleting first as well clears what an aborted earlier run left, which would otherwise satisfy
  // a read that should find nothing.
  void SetUp() override { RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kBase); }
  void TearDown() override { RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kBase); }
};

TEST_F(RegistryPathTest, WriteCreatesEveryLevelAndReadFindsIt) {
  // The path given to RegWriteString and RegReadString starts with a backslash, while RegGetString
  // takes the key name without one. None of the levels below the test key exist yet, so the write
  // has to create them all.
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, "\\Software\\QelRegistryPathTest\\A\\B\\C", "v", "text"));
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "Software\\QelRegistryPathTest\\A\\B\\C", "v"), "text");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "\\Software\\QelRegistryPathTest\\A\\B\\C", "v", "dflt"), "text");
}

// Empty parts of a path are skipped: a trailing backslash or a doubled one, at the front or deeper
// down, leads to the same key as the plain path.
TEST_F(RegistryPathTest, KeyPathShapes) {
  struct Case {
    const char* writePath;
    const char* keyHoldingValue;
  } cases[] = {
      {"\\Software\\QelRegistryPathTest\\T\\", "Software\\QelRegistryPathTest\\T"},
      {"\\Software\\\\QelRegistryPathTest\\D", "Software\\QelRegistryPathTest\\D"},
      {"\\Software\\QelRegistryPathTest\\X\\\\Y", "Software\\QelRegistryPathTest\\X\\Y"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, c.writePath, "shape", c.writePath)) << c.writePath;
    // The value's text is the path it was written with, so a value found under the wrong key would
    // show which case put it there.
    EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, c.keyHoldingValue, "shape"), c.writePath);
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, c.writePath, "shape", "dflt"), c.writePath);
  }
}

// Without a leading backslash the whole path is ignored and the handle passed in is the key
// itself. Reading "NoLeadingSlash\x" therefore finds the value of R, and writing to "Sub" puts "w"
// into R and creates no subkey.
TEST_F(RegistryPathTest, PathWithoutLeadingBackslashAddressesTheRootKey) {
  // Read from a subkey handle so the root itself is ours to test.
  RegWriteString(HKEY_LOCAL_MACHINE, "\\Software\\QelRegistryPathTest\\R", "v", "in R");
  HKEY r = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\QelRegistryPathTest\\R", 0, KEY_ALL_ACCESS, &r), 0);
  EXPECT_EQ(RegReadString(r, "NoLeadingSlash\\x", "v", "dflt"), "in R");
  EXPECT_EQ(RegReadString(r, "", "v", "dflt"), "in R");
  EXPECT_TRUE(RegWriteString(r, "Sub", "w", "root write"));
  RegCloseKey(r);
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, "Software\\QelRegistryPathTest\\R", "w"), "root write");
}

TEST_F(RegistryPathTest, ValuesOfOtherTypesAndMissingKeysGiveTheDefault) {
  std::string key = std::string(kBase) + "\\Types";
  DWORD number = 7;
  RegSetRaw(HKEY_LOCAL_MACHINE, key, "dword", REG_DWORD, &number, sizeof(number));
  // The 7 bytes are the six characters of %TEMP% and the terminating zero, so the value is well
  // formed and only its type makes the read give the default.
  RegSetRaw(HKEY_LOCAL_MACHINE, key, "expand", REG_EXPAND_SZ, "%TEMP%", 7);
  RegSetRaw(HKEY_LOCAL_MACHINE, key, "binary", REG_BINARY, "abc", 3);
  const char* names[] = {"dword", "expand", "binary", "absent"};
  for (const char* name : names) {
    EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "\\" + key, name, "dflt"), "dflt") << name;
  }
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "\\Software\\QelRegistryPathTest\\No\\Such", "v", "dflt"), "dflt");
  // A read creates nothing.
  HKEY probe = nullptr;
  // Only the upper missing level is probed: if the read had created "No\Such", its parent "No"
  // would exist too.
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\QelRegistryPathTest\\No", 0, KEY_READ, &probe), 0);
}

TEST_F(RegistryPathTest, StringWithoutTerminatingZeroIsReadInFull) {
  std::string key = std::string(kBase) + "\\Raw";
  // The size of 6 leaves the literal's own zero out, so the reader has to supply the end of the
  // string itself.
  RegSetRaw(HKEY_LOCAL_MACHINE, key, "unterminated", REG_SZ, "abcdef", 6);
  // These 6 bytes are "ab", a zero, "cd" and the closing zero. The read ends at the first zero and
  // gives "ab".
  RegSetRaw(HKEY_LOCAL_MACHINE, key, "inner zero", REG_SZ, "ab\0cd", 6);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "\\" + key, "unterminated", "dflt"), "abcdef");
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "\\" + key, "inner zero", "dflt"), "ab");
}

TEST_F(RegistryPathTest, EmptyStringIsStoredAsOneZeroByte) {
  ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, "\\Software\\QelRegistryPathTest\\E", "empty", ""));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\QelRegistryPathTest\\E", 0, KEY_READ, &key), 0);
  DWORD type = 0, size = 0;
  // Without a data buffer the query returns only type and size. Both start at 0, which is neither
  // REG_SZ nor the expected size, so a failed query fails the checks below.
  RegQueryValueExA(key, "empty", nullptr, &type, nullptr, &size);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "\\Software\\QelRegistryPathTest\\E", "empty", "dflt"), "");
}

// Whether a write would change a value: only a value of that type holding
// exactly those bytes counts as holding them (Wine's registry skips such a
// write by itself; Windows' sets the key's time of last change and signals
// its watchers).
TEST_F(RegistryPathTest, ValueHoldsExactlyItsTypeAndBytes) {
  // The tag has 22 characters, so sizeof(kTag) is 23 with the zero. The other text has the same
  // size and differs only in its bytes, while the longer text and the one with a second zero take
  // 24 bytes.
  const char kTag[] = "5.2.0-0001A2004E0F3A21";
  const struct {
    const char* label;
    DWORD type;  // what the value holds
    const char* data;
    DWORD size;
    bool holds;  // kTag as REG_SZ with its terminating zero
  } cases[] = {
      {"the same text", REG_SZ, kTag, sizeof(kTag), true},
      {"another text", REG_SZ, "5.1.0-0001A2004E0F3A21", sizeof(kTag), false},
      {"a longer text", REG_SZ, "5.2.0-0001A2004E0F3A21x", sizeof(kTag) + 1, false},
      {"the text and a second zero", REG_SZ, "5.2.0-0001A2004E0F3A21\0", sizeof(kTag) + 1, false},
      {"the text as REG_EXPAND_SZ", REG_EXPAND_SZ, kTag, sizeof(kTag), false},
      {"no value", REG_NONE, nullptr, 0, false},
  };
  const std::string keyPath = std::string(kBase) + "\\Tags";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts without the key, so the tag written at the end of the case before cannot
    // make "no value" look held.
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kBase);
    if (c.data != nullptr) {
      ASSERT_TRUE(RegSetRaw(HKEY_LOCAL_MACHINE, keyPath, "item", c.type, c.data, c.size));
    } else {
      // Another value is written so that the key exists and can be opened. What is missing is then
      // just the value asked about.
      ASSERT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, "\\" + keyPath, "other", kTag));
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key), 0);
    EXPECT_EQ(ValueHolds(key, "item", REG_SZ, kTag, sizeof(kTag)), c.holds);
    RegCloseKey(key);
    // The write leaves the value holding the text in any case.
    EXPECT_TRUE(RegWriteString(HKEY_LOCAL_MACHINE, "\\" + keyPath, "item", kTag));
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key), 0);
    EXPECT_TRUE(ValueHolds(key, "item", REG_SZ, kTag, sizeof(kTag)));
    RegCloseKey(key);
  }
}

// A value read in Unicode is the one the registry holds, before the ANSI code
// page has made "?" of what it cannot hold; a missing key or value reads nothing.
TEST_F(RegistryPathTest, AUnicodeReadGivesTheValueAsTheRegistryHoldsIt) {
  // Six Cyrillic letters follow "C:\", which is why the ANSI read below gives six question marks.
  const std::wstring cyrillic = L"C:\\\x041a\x043e\x043d\x0444\x0438\x0433";
  ScopedRegKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QelRegistryPathTest\\W", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, key.receive(), nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminating zero: 3 + 6 characters and the zero are 10
  // units of 2 bytes, 20 in all.
  ASSERT_EQ(RegSetValueExW(key.get(), L"home_path", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(cyrillic.c_str()),
                           static_cast<DWORD>((cyrillic.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  std::wstring wide = L"untouched";
  EXPECT_TRUE(RegReadWideString(HKEY_LOCAL_MACHINE, "\\Software\\QelRegistryPathTest\\W", "home_path", &wide));
  EXPECT_EQ(wide, cyrillic);
  EXPECT_EQ(RegReadString(HKEY_LOCAL_MACHINE, "\\Software\\QelRegistryPathTest\\W", "home_path", ""),
            "C:\\??????");
  // The first path has no key, the second has the key but not the value. Both must return false
  // and leave the caller's string as it was.
  for (const char* path : {"\\Software\\QelRegistryPathTest\\None", "\\Software\\QelRegistryPathTest\\W"}) {
    wide = L"untouched";
    EXPECT_FALSE(RegReadWideString(HKEY_LOCAL_MACHINE, path, "no such value", &wide)) << path;
    EXPECT_EQ(wide, L"untouched");
  }
}

}  // namespace
