#include "app/plan_registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/snapshots.h"
#include "tests/support/test_env.h"

namespace {

const char kKey[] = "Software\\QelPlanRegistryTest";
const std::string kShown = "HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest";

std::string Utf16File(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xff));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

class PlanRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteKeyTree(HKEY_CURRENT_USER, kKey);
    ResetPlanRegistry();
  }
  void TearDown() override {
    RegDeleteKeyTree(HKEY_CURRENT_USER, kKey);
    ResetPlanRegistry();
  }
};

// What a merge would change, value by value, against what stands in the
// registry: a value that holds its data already, in whatever form the file
// writes it, is no change; the registry itself is left as it was.
TEST_F(PlanRegistry, AMergeNamesEachValueItWouldSetToAnotherValue) {
  const DWORD one = 1;
  const std::string expand = "%TEMP%\\qel";  // stored in UTF-16 by the ANSI call
  RegSetString(HKEY_CURRENT_USER, std::string(kKey) + "\\K", "Same", "x");
  RegSetString(HKEY_CURRENT_USER, std::string(kKey) + "\\K", "Gone", "old");
  RegSetRaw(HKEY_CURRENT_USER, std::string(kKey) + "\\K", "Count", REG_DWORD, &one, sizeof(one));
  RegSetRaw(HKEY_CURRENT_USER, std::string(kKey) + "\\K", "Path", REG_EXPAND_SZ, expand.c_str(),
            static_cast<DWORD>(expand.size() + 1));
  RegSetString(HKEY_CURRENT_USER, std::string(kKey) + "\\K\\Sub", "V", "1");
  const std::string key = "[HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest\\K]\r\n";
  const struct {
    const char* label;
    std::string file;
    std::vector<std::string> lines;
  } cases[] = {
      {"a new string, escapes undone",
       "REGEDIT4\r\n\r\n" + key + "\"New\"=\"a \\\"q\\\" b\\\\c\"\r\n",
       {"reg " + kShown + "\\K New: (none) -> \"a \"q\" b\\c\""}},
      {"a string that is there, a string key spelt short",
       "REGEDIT4\r\n\r\n[HKCU\\Software\\QelPlanRegistryTest\\K]\r\n\"same\"=\"x\"\r\n", {}},
      {"a number that changes", "REGEDIT4\r\n\r\n" + key + "\"Count\"=dword:0000000a\r\n",
       {"reg " + kShown + "\\K Count: dword:00000001 -> dword:0000000a"}},
      {"REGEDIT4's expandable string in the ANSI code page, held already",
       "REGEDIT4\r\n\r\n" + key + "\"Path\"=hex(2):25,54,45,4d,50,25,5c,\\\r\n  71,65,6c,00\r\n", {}},
      {"a value deleted, and one that is not there",
       "REGEDIT4\r\n\r\n" + key + "\"Gone\"=-\r\n\"Never\"=-\r\n",
       {"reg " + kShown + "\\K Gone: \"old\" -> (none)"}},
      {"a key deleted and made again: its values go",
       "Windows Registry Editor Version 5.00\r\n\r\n[-HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest\\K\\Sub]\r\n"
       "[HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest\\K\\Sub]\r\n\"V\"=\"1\"\r\n",
       {"reg - HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest\\K\\Sub",
        "reg HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest\\K\\Sub V: (none) -> \"1\""}},
      {"an empty key made, a deleted one that is not there",
       "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest\\Empty]\r\n"
       "[-HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest\\Missing]\r\n",
       {"reg + HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest\\Empty"}},
      {"UTF-16, its default value",
       Utf16File(L"Windows Registry Editor Version 5.00\r\n\r\n"
                 L"[HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest\\K]\r\n@=\"caf\x00e9\"\r\n"),
       {"reg " + kShown + "\\K @: (none) -> \"caf\xe9\""}},
      {"no header regedit knows", "REGEDIT5\r\n\r\n" + key + "\"New\"=\"a\"\r\n", {}},
  };
  const Snapshot before = SnapshotRegistry(HKEY_CURRENT_USER, kKey);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ResetPlanRegistry();
    EXPECT_EQ(PlanRegFileMerge(c.file), c.lines);
  }
  EXPECT_TRUE(Unchanged(before, SnapshotRegistry(HKEY_CURRENT_USER, kKey)));
}

// A value the plan set before is what a later write finds: the same data
// again is no change, other data changes it from the plan's.
TEST_F(PlanRegistry, LaterWritesFindWhatThePlanSetBefore) {
  const std::string file = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\QelPlanRegistryTest]\r\n"
                           "\"A\"=\"1\"\r\n";
  EXPECT_EQ(PlanRegFileMerge(file).size(), 1u);
  EXPECT_TRUE(PlanRegFileMerge(file).empty());
  std::string line;
  EXPECT_FALSE(PlanRegWrite(HKEY_CURRENT_USER, kKey, kShown, "A", PlanString("1"), &line));
  EXPECT_TRUE(PlanRegWrite(HKEY_CURRENT_USER, kKey, kShown, "A", PlanString("2"), &line));
  EXPECT_EQ(line, "reg " + kShown + " A: \"1\" -> \"2\"");
  EXPECT_TRUE(PlanRegWrite(HKEY_CURRENT_USER, kKey, kShown, "A", PlanDword(2), &line));
  EXPECT_EQ(line, "reg " + kShown + " A: \"2\" -> dword:00000002");
  EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kKey, "A"));
}

}  // namespace
