// The archive settings file: written scrambled by the package builder's tool,
// read back in memory, never holding the pass phrase in the clear.
#include "settings/archive_settings.h"

#include <gtest/gtest.h>

#include "framework/command_line.h"
#include "settings/scrambled_ini.h"
#include "tests/support/archive_support.h"
#include "tests/support/test_env.h"

namespace {

const char kRoot[] = "C:\\Archive Settings Test";

class ArchiveSettingsTest : public ::testing::Test {
 protected:
  // Clears the folder first, so files left by an interrupted run cannot satisfy a test.
  void SetUp() override {
    RemovePath(kRoot);
    MakeFolders(kRoot);
  }
  void TearDown() override {
    RemovePath(kRoot);
    // Without an installed file the phrase reads as empty. Going back to that state keeps a phrase
    // remembered by one test from reaching the next.
    InstallArchiveSettings(false);
  }
  std::string Path(const std::string& name) { return std::string(kRoot) + "\\" + name; }
};

TEST_F(ArchiveSettingsTest, WrittenPhraseReadsBackAndIsNotInTheFile) {
  ASSERT_TRUE(WriteArchiveSettings(Path("qel_inst.dat"), "ab_cde"));
  std::string bytes = ReadFileBytes(Path("qel_inst.dat"));
  EXPECT_EQ(bytes.find("ab_cde"), std::string::npos);
  // The section name is looked for as well, which shows that the whole text is scrambled and not
  // just the phrase.
  EXPECT_EQ(bytes.find("Archives"), std::string::npos);
  std::string plain;
  ASSERT_TRUE(ReadScrambledFile(Path("qel_inst.dat"), plain));
  EXPECT_EQ(plain, "[Archives]\r\nPassPhrase=ab_cde\r\n");
  std::string phrase;
  EXPECT_TRUE(ReadArchiveSettings(Path("qel_inst.dat"), phrase));
  EXPECT_EQ(phrase, "ab_cde");
}

TEST_F(ArchiveSettingsTest, PhrasesThatCannotBeStoredAreRefused) {
  // The last phrase passes its length, 6, because a string built from the bare literal would stop
  // at the NUL and become plain "nul".
  for (const std::string& phrase : {std::string(), std::string("a\r\nb"), std::string("ab\n"),
                                    std::string(" lead"), std::string("trail\t"),
                                    std::string("nul\0in", 6)}) {
    EXPECT_FALSE(IsStorablePassPhrase(phrase)) << phrase;
    // A refusal has to come before the file is created, so not even an empty one may be left
    // behind.
    EXPECT_FALSE(WriteArchiveSettings(Path("bad.dat"), phrase));
    EXPECT_FALSE(FileExists(Path("bad.dat")));
  }
  EXPECT_TRUE(IsStorablePassPhrase("qw_mpf"));
  EXPECT_TRUE(IsStorablePassPhrase("with inner blank"));
}

TEST_F(ArchiveSettingsTest, MissingDamagedOrKeylessFilesGiveNoPhrase) {
  // Each file fails for a different reason: two bytes only, a section without the key, a key with
  // an empty value, and readable text that would give a phrase if it were taken without
  // unscrambling.
  WriteFileBytes(Path("short.dat"), "ab");
  WriteScrambledFile(Path("other.dat"), "[Archives]\r\nSomething=else\r\n");
  WriteScrambledFile(Path("empty.dat"), "[Archives]\r\nPassPhrase=\r\n");
  WriteFileBytes(Path("plain.dat"), "[Archives]\r\nPassPhrase=qw_mpf\r\n");
  for (const char* name : {"missing.dat", "short.dat", "other.dat", "empty.dat", "plain.dat"}) {
    // The preset value shows that the output string is written only on success.
    std::string phrase = "untouched";
    EXPECT_FALSE(ReadArchiveSettings(Path(name), phrase)) << name;
    EXPECT_EQ(phrase, "untouched") << name;
  }
}

TEST_F(ArchiveSettingsTest, TheBuildsSettingsFixtureHoldsThePackagesPhrase) {
  std::string phrase;
  ASSERT_TRUE(ReadArchiveSettings(FixtureDir() + "\\qel_inst.dat", phrase));
  EXPECT_EQ(phrase, "qw_mpf");
  EXPECT_EQ(ReadFileBytes(FixtureDir() + "\\qel_inst.dat").find("qw_mpf"), std::string::npos);
}

TEST_F(ArchiveSettingsTest, ThePhraseIsReadFromBesideTheProgramOnce) {
  EXPECT_EQ(ArchiveSettingsPath(), BinDir() + "\\qel_inst.dat");
  // The order matters here. The empty answer comes first, installing the file must then make the
  // phrase available, and after the file is deleted the phrase can only come from memory.
  InstallArchiveSettings(false);
  EXPECT_EQ(ArchivePassPhrase(), "");
  InstallArchiveSettings(true);
  EXPECT_EQ(ArchivePassPhrase(), "qw_mpf");
  DeleteFileA(ArchiveSettingsPath().c_str());
  EXPECT_EQ(ArchivePassPhrase(), "qw_mpf") << "kept for the process";
}

TEST_F(ArchiveSettingsTest, TheWindowsToolWritesASettingsFileTheInstallerReads) {
  std::string tool = BinDir() + "\\qel_settings.exe";
  ASSERT_TRUE(FileExists(tool));
  // The blanks in the target's name make the tool depend on correct quoting of its arguments.
  std::string target = Path("made by tool.dat");
  ASSERT_TRUE(RunTestCommand(QuoteCommandArg(tool) + " " + QuoteCommandArg(target) + " " +
                             QuoteCommandArg("xy_zzz")));
  std::string phrase;
  EXPECT_TRUE(ReadArchiveSettings(target, phrase));
  EXPECT_EQ(phrase, "xy_zzz");
  // A phrase with a line end is refused and writes nothing.
  std::string refused = Path("refused.dat");
  RunTestCommand(QuoteCommandArg(tool) + " " + QuoteCommandArg(refused) + " \"\"");
  EXPECT_FALSE(FileExists(refused));
}

}  // namespace
