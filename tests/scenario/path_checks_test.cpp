// Real runs of qel_inst.exe with folders that this ANSI program cannot name:
// a home folder or a Trilogy folder whose name the code page (1252 here) cannot
// hold, and folders whose paths leave no room for the files the package writes
// below them. Each stops the run before its first change with the real reason
// (exit code 1, the StopCode in the result file), where it used to run on and
// fail, or claim a missing installation. Western letters the code page holds
// work as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/command_line.h"
#include "framework/scoped_handles.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/snapshots.h"
#include "tests/support/test_env.h"

namespace sc = scenario;

namespace {

const char kResults[] = "C:\\Path Check Results";
const char kFormServerKey[] = "Software\\Trilogy\\SC FormServer\\3.1";
const char kSellingChainKey[] = "Software\\Trilogy\\Selling Chain\\3.2";

bool SetWideValue(const std::string& keyPath, const char* name, const std::wstring& value) {
  ScopedRegKey key;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      key.receive(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const std::wstring wideName(name, name + strlen(name));
  return RegSetValueExW(key.get(), wideName.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// A home folder given in Unicode, made with its bin\Tqconfig.dll (its parts
// one by one: the extended form takes paths beyond MAX_PATH) and recorded as
// home_path.
void LayOutWideHome(const std::wstring& home) {
  const std::wstring extended = L"\\\\?\\" + home;
  for (size_t at = extended.find(L'\\', 7); ; at = extended.find(L'\\', at + 1)) {
    CreateDirectoryW(extended.substr(0, at).c_str(), nullptr);
    if (at == std::wstring::npos) break;
  }
  CreateDirectoryW((extended + L"\\bin").c_str(), nullptr);
  ScopedHandle probe(CreateFileW((extended + L"\\bin\\Tqconfig.dll").c_str(), GENERIC_WRITE, 0,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(probe.valid());
  EXPECT_TRUE(SetWideValue(sc::kAppKey, "home_path", home));
}

// "C:\Qel Apps" and 8.3 names below it up to `length` characters, so that the
// short form is as long as the folder.
std::wstring DeepHome(size_t length) {
  std::wstring deep = L"C:\\Qel Apps";
  while (deep.size() + 9 <= length) deep += L"\\HOMEHOME";
  if (deep.size() < length) deep += L"\\" + std::wstring(length - deep.size() - 1, L'H');
  return deep;
}

class PathCheckScenario : public ::testing::Test {
 protected:
  void SetUp() override { CleanUp(); }
  void TearDown() override { CleanUp(); }
  static void CleanUp() {
    sc::Reset();
    RemovePath(kResults);
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
  }
};

TEST_F(PathCheckScenario, AFolderTheProgramCannotNameStopsTheRunWithTheRealReason) {
  const std::wstring cyrillicHome =
      L"C:\\Qel Apps\\\x041a\x043e\x043d\x0444\x0438\x0433\x0443\x0440\x0430\x0442\x043e\x0440";
  struct Row {
    const char* label;
    std::function<void()> layOut;  // after the main installation and the package
    std::string home;              // the home folder the run finds (long form)
    const char* stopCode;          // null: the run completes
    std::vector<std::string> reasonHas;
  } rows[] = {
      {"Western letters in the package folder and the home folder",
       [] {
         LayOutWideHome(L"C:\\Qel Apps\\Gro\x00df" L"e Konfiguration f\x00fcr Caf\x00e9");
         sc::LayOutPackage("C:\\Mise \xe0 jour Qel");
       },
       "C:\\Qel Apps\\Gro\xdf" "e Konfiguration f\xfcr Caf\xe9", nullptr, {}},
      {"a Cyrillic home folder", [&cyrillicHome] { LayOutWideHome(cyrillicHome); },
       "C:\\Qel Apps", "path-not-representable",
       {"The home folder's name cannot be used by this program: home_path C:\\Qel Apps\\????????????. "
        "The ANSI code page (1252) of this program cannot hold the characters shown as \"?\"."}},
      {"a home folder of 268 characters", [] { LayOutWideHome(DeepHome(268)); }, "C:\\Qel Apps",
       "path-too-long",
       {"The home folder's path is too long by ",
        " characters for the files this package writes below it: home_path C:\\Qel Apps\\HOMEHOME\\"}},
      {"a home folder of 244 characters whose short form does not fit",
       [] {
         // "a b" has a longer short form (at least "AB~1").
         std::wstring deep = L"C:\\Qel Apps";
         while (deep.size() < 244) deep += L"\\a b";
         LayOutWideHome(deep);
         // Wine answers 0 for a short form beyond MAX_PATH, Windows its length.
         char shortForm[256] = {};
         const DWORD length = GetShortPathNameA(std::string(deep.begin(), deep.end()).c_str(),
                                                shortForm, sizeof(shortForm));
         EXPECT_TRUE(length == 0 || length >= sizeof(shortForm)) << length;
       },
       "C:\\Qel Apps", "path-too-long", {"The home folder's path is too long by "}},
      {"a Trilogy folder whose name the code page cannot hold",
       [] {
         SetWideValue(kFormServerKey, "App Path", L"C:\\Trilogy\\\x0424\x043e\x0440\x043c\x044b");
       },
       sc::kHomeLong, "path-not-representable",
       {"The Trilogy runtime folder's name cannot be used by this program: SC FormServer App Path "
        "C:\\Trilogy\\?????. "}},
      {"a Trilogy Lib folder too long",
       [] {
         std::string lib = "C:\\Trilogy\\Lib";
         while (lib.size() < 240) lib += "\\LIBLIB";
         RegSetString(HKEY_LOCAL_MACHINE, kSellingChainKey, "Dll Path", lib);
       },
       sc::kHomeLong, "path-too-long",
       {"The Trilogy runtime folder's path is too long by ",
        " characters for the files this package writes below it: Dll Path C:\\Trilogy\\Lib\\LIBLIB"}},
  };
  const std::string result = std::string(kResults) + "\\result.ini";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CleanUp();
    sc::LayOutMainInstallation();
    sc::LayOutPackage();
    row.layOut();
    for (const std::string& name : sc::PackageArchiveNames()) sc::AddPackageFile("archive\\" + name);
    MakeFolders(kResults);
    const StoppedRunPlaces before(row.home, sc::PackageFolder());

    sc::RunResult run = sc::RunCommandLine(
        QuoteCommandArg(sc::PackagePath("qel_inst.exe")) + " /result:" + QuoteCommandArg(result), "");

    if (row.stopCode == nullptr) {
      EXPECT_EQ(run.exitCode, 0u) << run.out;
      EXPECT_EQ(sc::TraceEntries().back(), "End Trace");
      EXPECT_TRUE(FileExists(row.home + "\\bin\\qel_data_payload.txt"));
      continue;
    }
    EXPECT_EQ(run.exitCode, 1u) << run.out;
    EXPECT_EQ(IniValue(result, "Result", "StopCode"), row.stopCode);
    const std::string reason = IniValue(result, "Result", "StopReason");
    for (const std::string& part : row.reasonHas) {
      EXPECT_NE(reason.find(part), std::string::npos) << reason;
    }
    EXPECT_EQ(sc::TraceEntries().back(), reason);
    if (HaveDisplay()) {
      EXPECT_EQ(run.BoxTexts(), std::vector<std::string>{reason});
    }
    EXPECT_TRUE(Unchanged(before, StoppedRunPlaces(row.home, sc::PackageFolder())));
    EXPECT_EQ(sc::ProfileString("Options", "SalesChannel"), "<no key>");
  }
}

}  // namespace
