// qel_pack, the package builder, run for real: build from a staging tree with
// the pass phrase on standard input, then check; the package read back with our
// reader and compared with the staging tree; the refusals of build and the
// failures of check, each with the line that names its cause. The manifest and
// the model-folder rule in-process.
#include <gtest/gtest.h>

#include <functional>

#include "deploy/reg_file_listing.h"
#include "settings/archive_settings.h"
#include "tools/pkgbuild/pack_manifest.h"
#include "tools/pkgbuild/package_layout.h"
#include "zip_names.h"
#include "zip_reader.h"
#include "zip_test_util.h"
#include "zip_writer.h"

namespace {

// Has blanks inside but none at an end, since build refuses a phrase with blanks there. The tests
// also search the output and qel_inst.dat for this exact text, so it must not occur in them by
// chance.
const char kPhrase[] = "Qel pack phrase 7";

// Finds the tool beside the running test program through Linux's /proc, so the working directory
// does not matter. The build has to put both programs into the same folder.
std::string qelPack() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "qel_pack").string();
}

struct Outcome {
  int code = -1;
  std::string out;  // standard output and standard error together
};

// Runs the tool through the shell and waits for it. arguments goes into the command line as it
// stands, so callers quote their paths; input goes through a file, which also gives the tool an
// end of input after the last line. stdin.txt and out.txt are overwritten by each run, so scratch
// must not be the staging or the package folder, where they would count as content.
Outcome runQelPack(const std::string& arguments, const std::string& input, const fs::path& scratch) {
  const fs::path in = scratch / "stdin.txt";
  const fs::path out = scratch / "out.txt";
  writeAll(in, input);
  Outcome o;
  // 2>&1 has to follow the redirection of standard output: in the other order, standard error
  // would go to the test's own output and the refusals would be absent from out.txt.
  o.code = shell(quoted(qelPack()) + " " + arguments + " <" + quoted(in.string()) + " >" +
                 quoted(out.string()) + " 2>&1");
  o.out = readAll(out);
  return o;
}

// Looks for begin at the start of the output or right after a line feed, so text in the middle of
// a line does not count. The rest of the line is open: "FAIL" finds any failing line. The blanks
// that follow a word such as "note" are part of what is compared.
bool hasLine(const std::string& out, const std::string& begin) {
  return out.compare(0, begin.size(), begin) == 0 || out.find("\n" + begin) != std::string::npos;
}

// A staging tree with content for every archive: install rows (a renamed one,
// a folder, a version file, the price-list template), the five nested
// archives, data with a folder, two model archives of one model folder, the
// price lists and the six runtime archives.
void makeStaging(const fs::path& s) {
  // Later checks name these files and some of their values, so a change here moves expectations
  // elsewhere: two files in help give "help.zip: 2 members", and the 300000 bytes of QEL.MDB are
  // compared after extraction and swapped for other data in the damage test.
  const struct {
    const char* path;
    std::string bytes;
  } files[] = {
      {"install/cfgapp/cfgapp.exe", "MZ configuration program"},
      {"install/plstadmn/plstadmn.exe", "MZ price-list administration"},
      {"install/help/cfgapp.hlp", sampleData(40000, 1, true)},
      {"install/help/cfgapp.cnt", "contents"},
      {"install/tesmarq/tesmarq.bmp", sampleData(5000, 2, false)},
      {"install/KVRHELP/kvrhelp.chm", "product help"},
      {"install/KVRHELP/pages/intro.htm", "<p>intro</p>"},
      {"install/QEL.MDB", sampleData(300000, 3, false)},
      {"install/MQENV.INI", "[MQ]\r\nQueueManager=QEL.QM\r\n"},
      {"install/cfgapp_inst.dat", "[Version]\r\nTarget_Ver=5.2.0\r\n"},
      {"install/plist.zip", "template price list"},
      {"install/Inetwh16.dll/part1.bin", "first part"},
      {"install/soa.txt", ""},
      {"qel_data/qeldata.txt", "data"},
      {"qel_data/forms/order.frm", "order form"},
      {"model/QRS/qrs.mdl", "QRS model"},
      {"model/QRS2/qrs2.mdl", "QRS model, second part"},
      {"model/PX/px.mdl", sampleData(20000, 4, true)},
      {"support/scsupport.dll", "support library"},
      {"plist_data/npl/npl.txt", "npl prices"},
      {"plist_data/apl/apl.txt", "apl prices"},
      {"plist_data/plist/plist.txt", "plist prices"},
  };
  for (const auto& file : files) writeAll(s / file.path, file.bytes);
  // No file path implies this folder, so an archive carries it only if it has an entry of its own.
  fs::create_directories(s / "qel_data/empty");
  // Each runtime archive gets one text file named after its folder, such as lib/lib.txt. The
  // expected tag line V|lib.txt=3.2 and the targets listed for sbwizsrv.txt and scfrmsvr.txt come
  // from this pattern.
  for (const PackageArchive& archive : kPackageArchives) {
    if (archive.role != ArchiveRole::kRuntime) continue;
    const std::string runtime = archive.stagingName;
    writeAll(s / runtime / (runtime + ".txt"), runtime + " component");
  }
  // Covers the ways an item can get its value. cfgapp and QRS2.ZIP have lines of their own beside
  // a *, so they get 5.2.1 and 7 while their neighbours get 5.2.0 and 6. qel_data has no *, so
  // qeldata.txt gets no tag line, and support has no section at all, which check reports as a
  // note. The blanks around "*=6" must not count.
  writeAll(s / "manifest.ini",
           "; tag values of the test package\r\n"
           "[install]\r\n"
           "* = 5.2.0\r\n"
           "cfgapp = 5.2.1\r\n"
           "[qel_data]\r\n"
           "forms = 1.1\r\n"
           "[model]\r\n"
           "QRS2.ZIP = 7\r\n"
           "  *=6  \r\n"
           "[sbwizsrv]\r\n"
           "sbwizsrv.txt = 3.2.1\r\n");
}

// The Windows programs of tests/fixtures/programs (made by the mingw-w64 cross
// compilers): stand-ins that carry the shipped version resources and export
// lists, and wrong ones.
fs::path programFixture(const std::string& relative) {
  return zipFixtureDir().parent_path() / "programs" / relative;
}

// The three programs as --programs wants them.
fs::path makePrograms(const fs::path& folder) {
  // A missing fixture is reported by name first; copy_file then throws, which gtest counts as a
  // failure of the test. Files already in the folder are overwritten.
  fs::create_directories(folder);
  for (const char* name : {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL"}) {
    const fs::path fixture = programFixture(std::string("package/") + name);
    EXPECT_TRUE(fs::exists(fixture)) << fixture << " is missing: the mingw-w64 cross compilers make it";
    fs::copy_file(fixture, folder / name, fs::copy_options::overwrite_existing);
  }
  return folder;
}

// Extracts every member with the pass phrase; false when any fails.
bool extractAll(const fs::path& archive, const fs::path& into, const char* phrase) {
  uint64_t failed = 0;
  ZipExtractOptions options;
  // Both conditions are needed: the result of the call as a whole, and the separate count of
  // members that failed. phrase may be null for an archive without encryption.
  return zipExtractAll(archive.string(), into.string(), phrase, 1, options, &failed) == DUNZIP_OK &&
         failed == 0;
}

// Rewrites an archive after `change` has edited its extracted tree.
void repack(const fs::path& archive, const char* phrase, const std::function<void(const fs::path&)>& change) {
  // The tree lies beside the archive, which for an archive of the package means inside the package
  // folder. It has to be gone before check runs, or it would be one more thing there.
  const fs::path tree = archive.string() + ".tree";
  // An ASSERT here leaves repack alone, not the test that called it: the caller goes on with the
  // archive as it was, and its own expectations then fail too.
  ASSERT_TRUE(extractAll(archive, tree, phrase));
  change(tree);
  fs::remove(archive);
  ZipWriter writer;
  // Encrypts again with the same phrase, so the members still open with the one in qel_inst.dat.
  // The bytes of the archive change, however, so package.sha256 no longer matches until listAgain
  // is called.
  ASSERT_EQ(writer.create(archive.string(), phrase, 6), DZIP_OK);
  ASSERT_EQ(writer.addTree(tree.string(), ""), DZIP_OK);
  ASSERT_EQ(writer.finish(), DZIP_OK);
  fs::remove_all(tree);
}

// Sets the stored CRC of the archive's first member to a wrong value.
void breakFirstCrc(const fs::path& archive) {
  std::string bytes = readAll(archive);
  // Bytes 16 to 19 of a central directory header hold the member's CRC-32, and the first such
  // header belongs to the first member listed. XOR with a value other than zero changes the byte
  // whatever it was, so the CRC is sure to be wrong while sizes and offsets stay good.
  const size_t central = bytes.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x5a);
  writeAll(archive, bytes);
}

// Gives each test a scratch folder with a full staging tree and the three programs. The package
// folder is left for build to create. Tests change staging_ before they call build, and change the
// package between build and check; nothing carries over to another test.
class QelPack : public ::testing::Test {
 protected:
  void SetUp() override {
    makeStaging(staging_);
    makePrograms(programs_);
  }
  // Runs build with the fixture's programs and staging tree; only the target and the input vary.
  // The default input is the phrase and its line feed. The files for input and output go to dir_,
  // beside the package and not into it.
  Outcome build(const std::string& package, const std::string& input = std::string(kPhrase) + "\n") {
    return runQelPack("build --programs " + quoted(programs_.string()) + " " +
                          quoted(staging_.string()) + " " + quoted(package),
                      input, dir_.path());
  }
  // options is put directly before the quoted path, so it must be empty or end with a blank, as
  // "--strict " does. check gets empty standard input: it takes the phrase from the package's own
  // qel_inst.dat.
  Outcome check(const fs::path& package, const char* options = "") {
    return runQelPack(std::string("check ") + options + quoted(package.string()), "", dir_.path());
  }

  // Must stay the first member: the three paths below are initialised from it, and members are
  // initialised in the order of their declaration.
  ScratchDir dir_;
  fs::path staging_ = dir_.path() / "staging";
  fs::path programs_ = dir_.path() / "programs";
  fs::path package_ = dir_.path() / "package";
};

TEST_F(QelPack, BuildsAPackageThatChecksSoundAndHoldsTheStagingTree) {
  Outcome built = build(package_.string());
  // Everything below reads the package, so a failed build ends the test here with the tool's
  // output instead of a row of follow-up failures.
  ASSERT_EQ(built.code, 0) << built.out;
  EXPECT_EQ(built.out.find(kPhrase), std::string::npos) << "the phrase was printed";
  EXPECT_TRUE(hasLine(built.out, "  install.zip ")) << built.out;
  EXPECT_NE(built.out.find("I|cfgapp.zip=5.2.1"), std::string::npos) << built.out;

  // The whole content of the folder is compared, so a temporary file left by build fails the test
  // just as a missing archive does. The staging tree has content for all entries of
  // kPackageArchives, hence all their file names are expected.
  std::set<std::string> expected = {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL", "qel_inst.dat",
                                    "package.tag", "package.sha256"};
  for (const PackageArchive& archive : kPackageArchives) expected.insert(archive.fileName);
  EXPECT_EQ(treeOf(package_), expected);
  // Without signing options build copies the programs byte for byte.
  for (const char* program : {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL"}) {
    EXPECT_EQ(readAll(package_ / program), readAll(programs_ / program)) << program;
  }

  // The setting holds the phrase, scrambled.
  std::string phrase;
  ASSERT_TRUE(ReadArchiveSettings((package_ / "qel_inst.dat").string(), phrase));
  EXPECT_EQ(phrase, kPhrase);
  // The phrase must come back through the settings reader, yet not stand in the file as plain
  // text.
  EXPECT_EQ(readAll(package_ / "qel_inst.dat").find(kPhrase), std::string::npos);

  // Tag lines: the manifest's values by item, * for the rest of its section,
  // nothing for the items of sections it leaves out or that record nothing.
  EXPECT_EQ(readAll(package_ / "package.tag"),
            "I|Inetwh16.dll=5.2.0\r\nI|KVRHELP.ZIP=5.2.0\r\nI|MQENV.INI=5.2.0\r\n"
            "I|QEL.MDB=5.2.0\r\nI|cfgapp.zip=5.2.1\r\nI|help.zip=5.2.0\r\nP|plist.zip=5.2.0\r\n"
            "I|plstadmn.zip=5.2.0\r\nI|soa.txt=5.2.0\r\nI|tesmarq.zip=5.2.0\r\nD|forms=1.1\r\n"
            "C|PX.ZIP=6\r\nC|QRS.ZIP=6\r\nC|QRS2.ZIP=7\r\nY|sbwizsrv.txt=3.2.1\r\n");

  // Every archive: encrypted, deflated, and holding its staging folder.
  const fs::path out = dir_.path() / "out";
  // archive is a path in the package or, for a nested archive, below the folder into which the
  // outer one is extracted. phrase is null where the members are expected without encryption, as
  // in npl.zip.
  struct Expect { const char* archive; const char* folder; const char* phrase; };
  const Expect archives[] = {
      {"qel_data.zip", "qel_data", kPhrase},       {"support.zip", "support", kPhrase},
      {"engsvr.zip", "engsvr", kPhrase},           {"sbwizsrv.zip", "sbwizsrv", kPhrase},
      {"install.zip/cfgapp.zip", "install/cfgapp", kPhrase},
      {"install.zip/help.zip", "install/help", kPhrase},
      {"install.zip/KVRHELP.ZIP", "install/KVRHELP", kPhrase},
      {"model.zip/QRS2.ZIP", "model/QRS2", kPhrase}, {"model.zip/PX.ZIP", "model/PX", kPhrase},
      {"plist_data.zip/npl.zip", "plist_data/npl", nullptr},
  };
  // Each outer archive is extracted into a folder that bears the archive's own name.
  // "install.zip/help.zip" is thereby a real path under out as well as the label used in messages.
  ASSERT_TRUE(extractAll(package_ / "install.zip", out / "install.zip", kPhrase));
  ASSERT_TRUE(extractAll(package_ / "model.zip", out / "model.zip", kPhrase));
  ASSERT_TRUE(extractAll(package_ / "plist_data.zip", out / "plist_data.zip", kPhrase));
  for (const Expect& e : archives) {
    // In the package install.zip is a file, so a path that goes on below it does not exist there
    // and the choice falls on the extracted copy in out.
    const fs::path archive = fs::exists(package_ / e.archive) ? package_ / e.archive : out / e.archive;
    ZipReader reader;
    ASSERT_EQ(reader.open(archive.string()), DUNZIP_OK) << e.archive;
    ZipEntry entry;
    // entry() gives a result other than DUNZIP_OK for the first index past the last member, which
    // ends the loop.
    for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) {
      // Folders and empty files have no data, so neither encryption nor deflate is asked of them.
      // soa.txt in the staging tree is such an empty file.
      if (entry.name.back() == '/' || entry.size == 0) continue;
      EXPECT_EQ(entry.isEncrypted(), e.phrase != nullptr) << e.archive << " " << entry.name;
      // 8 is the ZIP format's number for deflate.
      EXPECT_EQ(entry.method, 8) << e.archive << " " << entry.name;
    }
    const fs::path tree = dir_.path() / "trees" / e.archive;
    ASSERT_TRUE(extractAll(archive, tree, e.phrase)) << e.archive;
    // Compares contents and not only names, so a nested archive built from the wrong folder, or
    // one with a member too many, is found here.
    EXPECT_TRUE(sameTree(tree, staging_ / e.folder)) << e.archive;
  }
  // install.zip: its own files and folder, and the nested archives.
  EXPECT_EQ(treeOf(out / "install.zip"),
            (std::set<std::string>{"Inetwh16.dll/", "Inetwh16.dll/part1.bin", "KVRHELP.ZIP",
                                   "MQENV.INI", "QEL.MDB", "cfgapp.zip", "cfgapp_inst.dat",
                                   "help.zip", "plist.zip", "plstadmn.zip", "soa.txt",
                                   "tesmarq.zip"}));
  // The comparison above covers names only; the largest file of install.zip is compared byte for
  // byte as well.
  EXPECT_EQ(readAll(out / "install.zip/QEL.MDB"), readAll(staging_ / "install/QEL.MDB"));

  Outcome checked = check(package_);
  EXPECT_EQ(checked.code, 0) << checked.out;
  // The exit code alone would not tell a FAIL line from none if the two ever came apart, so both
  // are checked, and the closing line too.
  EXPECT_FALSE(hasLine(checked.out, "FAIL")) << checked.out;
  EXPECT_TRUE(hasLine(checked.out, "check: the package is complete and sound")) << checked.out;
  // One line for each kind of target: a file renamed on the way (MQENV.INI), one that is read but
  // not copied (cfgapp_inst.dat), a folder copied whole, a member of a nested archive, and a
  // second model archive that goes to the folder of the first (QRS2.ZIP to QRS). The last is a
  // note, which leaves the exit code at 0.
  for (const char* line : {
           "      install.zip: MQENV.INI -> HomeDir\\bin\\MQEnv.ini",
           "      install.zip: plist.zip -> HomeDir\\data\\ref\\template\\plist.zip",
           "      install.zip: cfgapp_inst.dat -> version values into the registry, not copied",
           "      install.zip: Inetwh16.dll (a folder, copied whole) -> HomeDir\\bin\\Inetwh16.dll",
           "ok    install.zip/help.zip: 2 members, ",
           "      install.zip/cfgapp.zip: cfgapp.exe -> HomeDir\\bin\\cfgapp.exe",
           "      model.zip: QRS2.ZIP -> HomeDir\\config\\QRS",
           "      support.zip: scsupport.dll -> <Trilogy Lib>\\scsupport.dll",
           "      sbwizsrv.zip: sbwizsrv.txt -> <Trilogy DUDudazuDod>\\sbwizsrv.txt",
           "note  no tag line for S|SCSUPPORT.DLL",
       }) {
    EXPECT_TRUE(hasLine(checked.out, line)) << line << "\n" << checked.out;
  }

  // Files the installer does not read are told, and a loader there is the one it runs.
  writeAll(package_ / "readme.txt", "notes");
  writeAll(package_ / "qeldownload.exe", "MZ loader");
  // Both files were added after the build, so package.sha256 does not list them either. That is
  // told in notes and does not make check fail.
  checked = check(package_);
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_TRUE(hasLine(checked.out, "note  readme.txt: not read by the installer")) << checked.out;
  EXPECT_TRUE(hasLine(checked.out, "note  qeldownload.exe: the installer runs this price-list "
                                   "loader on a machine whose HomeDir\\bin has none"))
      << checked.out;
}

TEST_F(QelPack, ThePackageSectionOfTheManifestNamesThePackageInPackageIni) {
  // Appended after the sections of makeStaging, so their tag values still apply. The text after "
  // ;" is a comment and must not reach the version in package.ini.
  writeAll(staging_ / "manifest.ini", readAll(staging_ / "manifest.ini") +
                                          "[package]\r\nname = Qel Configurator upgrade\r\n"
                                          "version = 5.2.1 ; the release\r\n");
  Outcome built = build(package_.string());
  ASSERT_EQ(built.code, 0) << built.out;
  // Compared as a whole: the section and key names in this spelling, the order name then version,
  // and CR LF line ends.
  EXPECT_EQ(readAll(package_ / "package.ini"),
            "[Package]\r\nName=Qel Configurator upgrade\r\nVersion=5.2.1\r\n");
  EXPECT_TRUE(hasLine(built.out, "  package.ini      Qel Configurator upgrade, version 5.2.1"))
      << built.out;
  // Not a tag line: package.tag is as without it.
  EXPECT_EQ(readAll(package_ / "package.tag").find("5.2.1\r\nname"), std::string::npos);
  // The version of the package happens to equal cfgapp's tag value, so the tag line is looked up
  // with its name and line end.
  EXPECT_NE(readAll(package_ / "package.tag").find("I|cfgapp.zip=5.2.1\r\n"), std::string::npos);

  Outcome checked = check(package_);
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_TRUE(hasLine(checked.out, "ok    package.ini: Qel Configurator upgrade, version 5.2.1; "
                                   "the result file names it"))
      << checked.out;
  EXPECT_FALSE(hasLine(checked.out, "note  package.ini")) << checked.out;

  // A package.ini in which the installer finds no name and no version.
  writeAll(package_ / "package.ini", "[Package]\r\nName=\r\nRelease=5.2.1\r\n");
  // The new text also differs from the SHA-256 that build listed, so exit code 1 alone would prove
  // little; the FAIL line about the missing name is what counts.
  checked = check(package_);
  EXPECT_EQ(checked.code, 1) << checked.out;
  EXPECT_TRUE(hasLine(checked.out, "FAIL  package.ini: names no package")) << checked.out;
}

TEST_F(QelPack, ThePassPhraseComesFromStandardInputOnly) {
  // No row may create this folder, so the rows can share it.
  const fs::path package = dir_.path() / "p";
  // code 2 is a command line that cannot be used, code 1 a build that was refused. says may stand
  // anywhere in the output.
  struct Case { const char* label; std::string arguments; std::string input; int code; const char* says; };
  const Case cases[] = {
      {"phrase option", "build --pass-phrase x " + quoted(staging_.string()) + " " + quoted(package.string()),
       "", 2, "never from the command line"},
      {"no input", "build --programs " + quoted(programs_.string()) + " " + quoted(staging_.string()) +
       " " + quoted(package.string()), "", 1, "no pass phrase on standard input"},
      {"blank at the end", "build --programs " + quoted(programs_.string()) + " " +
       quoted(staging_.string()) + " " + quoted(package.string()), "phrase \n", 1, "blanks at an end"},
  };
  for (const Case& c : cases) {
    Outcome o = runQelPack(c.arguments, c.input, dir_.path());
    EXPECT_EQ(o.code, c.code) << c.label << "\n" << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.label << "\n" << o.out;
    // The phrase has to be settled before anything is written: not even an empty package folder
    // may remain.
    EXPECT_FALSE(fs::exists(package)) << c.label;
  }
}

// change gets both folders after makeStaging has filled the first; most rows use staging alone.
// says is searched in the whole output, in which build writes the word STAGING in place of the
// real path, so the expected texts do not depend on the scratch folder.
struct Refusal {
  const char* label;
  std::function<void(const fs::path& staging, const fs::path& package)> change;
  const char* says;
};

TEST_F(QelPack, BuildRefusesWhatTheInstallerWouldNotTakeAndWritesNothing) {
  const Refusal refusals[] = {
      {"no archive folder at all", [](const fs::path& s, const fs::path&) {
         // Removes the folder of each entry in the table. The manifest is replaced by one with
         // only a *, since the former one names items that have just been removed.
         for (const PackageArchive& archive : kPackageArchives) fs::remove_all(s / archive.stagingName);
         writeAll(s / "manifest.ini", "[install]\n* = 1\n"); },
       "STAGING: holds no archive's folder: a package carries at least one archive"},
      {"nested folder with another file only", [](const fs::path& s, const fs::path&) {
         // The folder keeps one file, so it is not an empty folder that could simply be left out;
         // the sole trouble is the name.
         fs::remove(s / "install/tesmarq/tesmarq.bmp");
         writeAll(s / "install/tesmarq/logo.bmp", "x"); },
       "STAGING/install/tesmarq/logo.bmp: the installer takes only tesmarq.bmp from tesmarq.zip"},
      {"unknown name in install", [](const fs::path& s, const fs::path&) { writeAll(s / "install/notes.txt", "x"); },
       "STAGING/install/notes.txt: no row of the install-files step takes this name"},
      {"unknown folder in STAGING", [](const fs::path& s, const fs::path&) { writeAll(s / "instal/x", "x"); },
       "STAGING/instal: is not a package archive's folder"},
      {"manifest names nothing", [](const fs::path& s, const fs::path&) {
         // A line with a name has to match something in the staging folder. A * is different: it
         // may match nothing, as the partial trees further down show.
         writeAll(s / "manifest.ini", "[install]\nqelframework.dll = 1\n"); },
       "manifest.ini line 2: qelframework.dll names nothing in STAGING/install"},
      {"manifest names what records nothing", [](const fs::path& s, const fs::path&) {
         // The file does exist in the staging tree and is packed, but a tag value for it would
         // have no place to go.
         writeAll(s / "manifest.ini", "[install]\ncfgapp_inst.dat = 1\n"); },
       "cfgapp_inst.dat is in STAGING/install, but the installer keeps no record of it"},
      {"two values under one letter", [](const fs::path& s, const fs::path&) {
         // Files from both folders are recorded under the letter Y, where names count without
         // regard to case. One name with the values 1 and 2 is therefore a conflict; with equal
         // values the two would share one line, as the manifest test shows.
         writeAll(s / "scfrmsvr/shared.dll", "a");
         writeAll(s / "sbwizsrv/shared.dll", "b");
         writeAll(s / "manifest.ini", "[scfrmsvr]\nshared.dll = 1\n[sbwizsrv]\nshared.dll = 2\n"); },
       "Y|SHARED.DLL would get two values"},
      {"no manifest", [](const fs::path& s, const fs::path&) { fs::remove(s / "manifest.ini"); },
       "STAGING/manifest.ini: is missing"},
      {"model without a folder", [](const fs::path& s, const fs::path&) { writeAll(s / "model/NOPE/n.mdl", "x"); },
       "STAGING/model/NOPE: no model folder takes NOPE.ZIP"},
      {"folder in a runtime archive", [](const fs::path& s, const fs::path&) { writeAll(s / "lib/sub/x.dll", "x"); },
       "STAGING/lib/sub: is a folder; the runtime component step copies files only"},
      {"extra member of cfgapp", [](const fs::path& s, const fs::path&) { writeAll(s / "install/cfgapp/readme.txt", "x"); },
       "STAGING/install/cfgapp/readme.txt: the installer takes only cfgapp.exe from cfgapp.zip"},
      {"names that differ in case", [](const fs::path& s, const fs::path&) { writeAll(s / "qel_data/QELDATA.TXT", "x"); },
       "only in case"},
      {"name Windows cannot hold", [](const fs::path& s, const fs::path&) { writeAll(s / "support/a:b.txt", "x"); },
       "STAGING/support/a:b.txt: is a name Windows cannot hold"},
      {"name the code page cannot hold", [](const fs::path& s, const fs::path&) {
         // The two bytes are one Cyrillic letter in UTF-8. The message quotes that letter, so
         // whoever packs can see which character of the name is at fault.
         writeAll(s / "qel_data/\xD0\xA4" "ile.txt", "x"); },
       "STAGING/qel_data/\xD0\xA4" "ile.txt: holds \"\xD0\xA4\", which code page 1252 cannot hold"},
      {"ready-made archive holding a name the installer would write otherwise",
       [](const fs::path& s, const fs::path&) {
         // The ready-made QRS.ZIP takes the place of the folder QRS, so the folder has to go.
         fs::remove_all(s / "model/QRS");
         // The literal is split after \x9F because a hexadecimal escape takes all hex digits that
         // follow, and the e of the name would be one of them.
         writeAll(s / "model/Gr\xC3\xB6\xC3\x9F" "e.mdl", "model");
         // -m moves the file into the archive, so the loose .mdl does not stay in the model folder
         // as a second thing to refuse.
         ASSERT_EQ(shell("cd " + quoted((s / "model").string()) + " && zip -qm QRS.ZIP 'Gr\xC3\xB6\xC3\x9F" "e.mdl'"), 0); },
       "STAGING/model/QRS.ZIP: Gr\xC3\xB6\xC3\x9F" "e.mdl: reads as UTF-8, as zip tools of Linux and macOS "
       "store names, but the installer's unzip library reads names in code page 1252"},
      {"link to a folder", [](const fs::path& s, const fs::path&) { fs::create_directory_symlink(s / "lib", s / "support/lib"); },
       "STAGING/support/lib: is a link to a folder"},
      {"package folder not empty", [](const fs::path&, const fs::path& p) { writeAll(p / "old.zip", "x"); },
       "is not empty"},
  };
  for (const Refusal& r : refusals) {
    // Each row has a scratch folder of its own, so an edit of one tree cannot show up in the next
    // row. The programs are only read and are shared.
    ScratchDir scratch;
    const fs::path staging = scratch.path() / "staging";
    const fs::path package = scratch.path() / "package";
    makeStaging(staging);
    r.change(staging, package);
    // Taken after the change, because one row puts old.zip into the package folder. Nothing
    // written then means that this file is still there and nothing has joined it.
    const std::set<std::string> before = treeOf(package);
    Outcome o = runQelPack("build --programs " + quoted(programs_.string()) + " " +
                               quoted(staging.string()) + " " + quoted(package.string()),
                           std::string(kPhrase) + "\n", scratch.path());
    EXPECT_EQ(o.code, 1) << r.label << "\n" << o.out;
    EXPECT_NE(o.out.find(r.says), std::string::npos) << r.label << "\n" << o.out;
    EXPECT_EQ(treeOf(package), before) << r.label;
  }
}

// One way to damage a finished package. only is set in rows whose damage leaves a single cause; a
// row that alters files without making package.sha256 again would get a second FAIL for the
// checksum.
struct Damage {
  const char* label;
  std::function<void(const fs::path& package)> change;
  const char* says;  // the beginning of the FAIL line
  bool only = false;  // and it is the only FAIL line
};

// package.sha256 made again, as build writes it for a package built that way.
void listAgain(const fs::path& package) {
  // The old list is removed first and the new one is written outside the folder, so that * does
  // not pick up the list itself. -- keeps a file name that begins with a dash from being read as
  // an option.
  ASSERT_EQ(shell("cd " + quoted(package.string()) + " && rm package.sha256 && sha256sum -- * > "
                  "../list && mv ../list package.sha256"), 0);
}

// install.zip with its registry file ZQWebServiceClient.reg replaced, listed again.
std::function<void(const fs::path&)> withRegFile(const std::string& text) {
  // text is captured by value: the rows pass temporary strings, which are gone by the time the
  // loop calls the function. The list is made again last, as repack changes install.zip; what
  // check then finds comes from the registry file alone.
  return [text](const fs::path& p) {
    repack(p / "install.zip", kPhrase, [&](const fs::path& t) { writeAll(t / "ZQWebServiceClient.reg", text); });
    listAgain(p);
  };
}

size_t countLines(const std::string& out, const std::string& begin) {
  // The first line has no line feed before it, so it is counted apart. The search then goes on one
  // character past each hit.
  size_t count = out.compare(0, begin.size(), begin) == 0 ? 1 : 0;
  for (size_t at = out.find("\n" + begin); at != std::string::npos; at = out.find("\n" + begin, at + 1)) ++count;
  return count;
}

// A broken package per row: the FAIL line that names the cause, and for the
// causes that are one, that it is the only FAIL.
TEST_F(QelPack, CheckFailsWithALineThatNamesTheCause) {
  ASSERT_EQ(build(package_.string()).code, 0);
  const fs::path otherPackage = dir_.path() / "other";
  // This package is built for its settings file: a sound qel_inst.dat that holds a different
  // phrase.
  ASSERT_EQ(build(otherPackage.string(), "another phrase\n").code, 0);
  const std::string wrongSettings = readAll(otherPackage / "qel_inst.dat");
  // The same staging tree with another QEL.MDB, built with the same phrase.
  writeAll(staging_ / "install/QEL.MDB", sampleData(300000, 9, false));
  const fs::path laterPackage = dir_.path() / "later";
  // package_ was built before QEL.MDB changed, so the two packages differ in the content of
  // install.zip while the phrase stays the same.
  ASSERT_EQ(build(laterPackage.string()).code, 0);
  // QRS.ZIP as Info-ZIP's zip makes it on Linux: the name's UTF-8 bytes, no flag.
  const fs::path utf8Model = dir_.path() / "utf8-model";
  writeAll(utf8Model / "Gr\xC3\xB6\xC3\x9F" "e.mdl", "model");
  // Without -m the .mdl stays where it is. The damage row copies just the finished QRS.ZIP.
  ASSERT_EQ(shell("cd " + quoted(utf8Model.string()) + " && zip -q QRS.ZIP 'Gr\xC3\xB6\xC3\x9F" "e.mdl'"), 0);
  const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\ZQWebServiceClient]\r\n";

  // Rows that need the packages, files or strings made above capture them by reference; they run
  // in the loop of this same test, while those locals still exist.
  const Damage damages[] = {
      {"no archive", [](const fs::path& p) {
         // The programs and qel_inst.dat stay, so the cause under test is that no archive is left.
         for (const PackageArchive& archive : kPackageArchives) fs::remove(p / archive.fileName); },
       "FAIL  no archive: a package carries at least one of"},
      {"missing program", [](const fs::path& p) { fs::remove(p / "DZIP32.DLL"); },
       "FAIL  DZIP32.DLL: missing"},
      {"a 14-byte MZ file as DUNZIP32.DLL",
       [](const fs::path& p) { writeAll(p / "DUNZIP32.DLL", std::string("MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff", 14)); },
       "FAIL  DUNZIP32.DLL: not a PE file"},
      {"qel_settings.exe as qel_inst.exe", [](const fs::path& p) {
         // A sound Windows program, but a different one: the file name alone must not be enough.
         fs::copy_file(programFixture("qel_settings.exe"), p / "qel_inst.exe", fs::copy_options::overwrite_existing); },
       "FAIL  qel_inst.exe: is qel_settings.exe"},
      {"a DUNZIP32.DLL without the entry point", [](const fs::path& p) {
         // The FAIL line quotes the message the installer would show on the user's machine, so its
         // wording is compared as well.
         fs::copy_file(programFixture("no_entry_point/DUNZIP32.DLL"), p / "DUNZIP32.DLL",
                       fs::copy_options::overwrite_existing); },
       "FAIL  DUNZIP32.DLL: exports no \"dunzip\": the installer shows \"Fail to get (dunzip) function "
       "address from (DUNZIP32.DLL) dynamic link library.\""},
      {"a 64-bit DUNZIP32.DLL", [](const fs::path& p) {
         // Reads as a good DLL and exports dunzip, as the PE reader's test shows; what is wrong is
         // the machine it is built for.
         fs::copy_file(programFixture("x64/DUNZIP32.DLL"), p / "DUNZIP32.DLL", fs::copy_options::overwrite_existing); },
       "FAIL  DUNZIP32.DLL: built for x64 (64-bit), not i386"},
      {"DZIP32.DLL of another build", [](const fs::path& p) {
         // A sound DLL with the right name; the three programs must be of one version, and the
         // message gives both.
         fs::copy_file(programFixture("other_build/DZIP32.DLL"), p / "DZIP32.DLL", fs::copy_options::overwrite_existing); },
       "FAIL  DZIP32.DLL: version 0.9.9.0 of KVR upgrade package, but qel_inst.exe is version "},
      {"wrong pass phrase", [&](const fs::path& p) {
         // The list is made again so that the settings file matches its SHA-256. The wrong phrase
         // closes all encrypted archives, yet check has to say so once and not for each of them.
         writeAll(p / "qel_inst.dat", wrongSettings);
         listAgain(p); },
       "FAIL  the pass phrase of qel_inst.dat opens no member of install.zip", true},
      {"an archive swapped after the build", [&](const fs::path& p) {
         // No listAgain here: the swapped archive is sound and opens with the same phrase, so its
         // SHA-256 is the one thing that gives it away.
         fs::copy_file(laterPackage / "install.zip", p / "install.zip", fs::copy_options::overwrite_existing); },
       "FAIL  package.sha256: install.zip: differs: its SHA-256 is ", true},
      {"a key line that does not close", withRegFile("REGEDIT4\r\n" + key + "\"Endpoint\"=\"http://zq\"\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\ZQWebServiceClient\\Proxy\r\n\"Host\"=\"proxy\"\r\n"),
       "FAIL  install.zip/ZQWebServiceClient.reg line 4: [HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\"
       "ZQWebServiceClient\\Proxy: a key line that does not close with ]: regedit opens no key, and the "
       "values below it go into the key before it", true},
      {"a dword without hexadecimal digits", withRegFile("REGEDIT4\r\n" + key + "\"Retries\"=dword:zzzz\r\n"),
       "FAIL  install.zip/ZQWebServiceClient.reg line 3: \"Retries\"=dword:zzzz: dword: takes 1 to 8 "
       "hexadecimal digits: regedit sets nothing", true},
      {"hex bytes whose continuation does not go on with hex bytes",
       withRegFile("REGEDIT4\r\n" + key + "\"Key\"=hex:01,02,\\\r\n\"Next\"=\"x\"\r\n"),
       "FAIL  install.zip/ZQWebServiceClient.reg line 4: \"Next\"=\"x\": line 3 ends in a backslash, but "
       "this line does not go on with hex bytes", true},
      {"a registry file without a header", withRegFile(key + "\"Endpoint\"=\"http://zq\"\r\n"),
       "FAIL  install.zip/ZQWebServiceClient.reg line 1: no header regedit knows", true},
      {"a registry file that sets nothing", withRegFile("REGEDIT4\r\n\r\n; to come\r\n"),
       "FAIL  install.zip/ZQWebServiceClient.reg: sets nothing: regedit merges no key and no value of it",
       true},
      {"a ready-made model archive holding a name the installer would write otherwise",
       [&](const fs::path& p) {
         // The outer model.zip is encrypted again as before; the trouble lies in the member name
         // inside the nested QRS.ZIP. The list is made again, which leaves that name as the only
         // FAIL.
         repack(p / "model.zip", kPhrase, [&](const fs::path& t) {
           fs::copy_file(utf8Model / "QRS.ZIP", t / "QRS.ZIP", fs::copy_options::overwrite_existing); });
         listAgain(p); },
       "FAIL  model.zip/QRS.ZIP: Gr\xC3\xB6\xC3\x9F" "e.mdl: reads as UTF-8, as zip tools of Linux and "
       "macOS store names, but the installer's unzip library reads names in code page 1252 and would "
       "write \"Gr\xC3\x83\xC2\xB6\xC3\x83\xC5\xB8" "e.mdl\"", true},
      {"no settings", [](const fs::path& p) { fs::remove(p / "qel_inst.dat"); },
       "FAIL  qel_inst.dat: missing"},
      {"CRC error in a nested archive", [](const fs::path& p) {
         // The damage sits in the nested archive, and install.zip is rebuilt around it with CRCs
         // that are right. check finds it only by reading the members of help.zip too. cfgapp.cnt
         // is the first of these.
         repack(p / "install.zip", kPhrase, [](const fs::path& t) { breakFirstCrc(t / "help.zip"); }); },
       "FAIL  install.zip/help.zip: cfgapp.cnt: CRC error"},
      {"unknown name in install.zip", [](const fs::path& p) {
         // The same rule that build applies to STAGING/install, here for an archive made by other
         // means.
         repack(p / "install.zip", kPhrase, [](const fs::path& t) { writeAll(t / "notes.txt", "x"); }); },
       "FAIL  install.zip: notes.txt: no row of the install-files step takes this name"},
      {"member of a nested archive that the installer does not take", [](const fs::path& p) {
         repack(p / "install.zip", kPhrase, [](const fs::path& t) {
           // tesmarq.zip is made anew with a member of another name, encrypted with the package's
           // phrase so that check can open it and gets as far as the name.
           fs::remove(t / "tesmarq.zip");
           ZipWriter writer;
           writeAll(t / "logo.bmp", "x");
           ASSERT_EQ(writer.create((t / "tesmarq.zip").string(), kPhrase, 6), DZIP_OK);
           ASSERT_EQ(writer.addFile((t / "logo.bmp").string(), "logo.bmp"), DZIP_OK);
           ASSERT_EQ(writer.finish(), DZIP_OK);
           // logo.bmp was only the source for the writer. If it stayed in the tree, repack would
           // put it into install.zip as well and add an unknown name there.
           fs::remove(t / "logo.bmp"); }); },
       "FAIL  install.zip/tesmarq.zip: logo.bmp: the installer takes only tesmarq.bmp"},
      {"model archive of no model folder", [](const fs::path& p) {
         // Here the name of the member decides: it has to lead to a model folder.
         repack(p / "model.zip", kPhrase, [](const fs::path& t) { writeAll(t / "NOTES.TXT", "x"); }); },
       "FAIL  model.zip: NOTES.TXT: matches no model folder"},
      {"tag line for nothing", [](const fs::path& p) {
         writeAll(p / "package.tag", readAll(p / "package.tag") + "I|qelframework.dll=5.2.0\r\n"); },
       "FAIL  package.tag line 16: I|qelframework.dll=5.2.0: names no item in the package"},
      {"truncated archive", [](const fs::path& p) { fs::resize_file(p / "lib.zip", 40); },
       "FAIL  lib.zip: is no zip archive"},
      {"folder in a runtime archive", [](const fs::path& p) {
         // Build refuses such a folder; in a finished archive check reports it together with what
         // would happen during the installation.
         repack(p / "lib.zip", kPhrase, [](const fs::path& t) { writeAll(t / "sub" / "new.txt", "x"); }); },
       "FAIL  lib.zip: sub: a folder; the runtime component step copies files only: its copy "
       "fails, the folder in place is left as it is, and the run ends with exit code 2"},
  };
  for (const Damage& d : damages) {
    const fs::path copy = dir_.path() / "damaged";
    fs::remove_all(copy);
    // Each row damages a new copy, and package_ stays as it was built.
    fs::copy(package_, copy, fs::copy_options::recursive);
    d.change(copy);
    Outcome o = check(copy);
    EXPECT_EQ(o.code, 1) << d.label << "\n" << o.out;
    EXPECT_TRUE(hasLine(o.out, d.says)) << d.label << "\n" << o.out;
    // The closing line must appear after a failure as well: check goes through to its end and does
    // not stop at the first bad file.
    EXPECT_TRUE(hasLine(o.out, "check: ")) << d.label;
    if (d.only) {
      EXPECT_EQ(countLines(o.out, "FAIL"), 1u) << d.label << "\n" << o.out;
    }
  }
}

// package.sha256 as build writes it: sha256sum's own form, one line for every
// file build wrote and for nothing else, and every digest the one sha256sum
// computes.
TEST_F(QelPack, BuildListsTheSha256OfEveryFileItWroteAsSha256sumDoes) {
  Outcome built = build(package_.string());
  // The 16 files are 11 archives, three programs, qel_inst.dat and package.tag. The list does not
  // count itself, and there is no package.ini because this manifest has no [package] section.
  ASSERT_EQ(built.code, 0) << built.out;
  EXPECT_TRUE(hasLine(built.out, "  package.sha256   the SHA-256 of each of the 16 files, for checking a copy"))
      << built.out;
  const std::string list = readAll(package_ / "package.sha256");
  std::set<std::string> listed;
  for (size_t start = 0; start < list.size();) {
    const size_t end = list.find('\n', start);
    // Without this stop, a last line without a line feed would make end npos, and start would
    // begin again at 0.
    ASSERT_NE(end, std::string::npos) << "every line ends with a line feed";
    const std::string line = list.substr(start, end - start);
    start = end + 1;
    // The first character that is no lower-case hex digit has to be at 64, directly after the
    // digest. Capital digits or a digest of another length fail here.
    ASSERT_EQ(line.find_first_not_of("0123456789abcdef"), 64u) << line;
    // Two blanks are sha256sum's mark for text mode; in binary mode the second is an asterisk. The
    // name begins at 64 + 2 = 66.
    ASSERT_EQ(line.compare(64, 2, "  "), 0) << line;
    listed.insert(line.substr(66));
  }
  std::set<std::string> written = treeOf(package_);
  // The list cannot hold its own digest, so it is the one file of the package that is not listed.
  written.erase("package.sha256");
  EXPECT_EQ(listed, written);
  // Lets sha256sum compute the digests afresh. --strict makes a malformed line an error too, so
  // success means that the form is right as well as the values.
  EXPECT_EQ(shell("cd " + quoted(package_.string()) + " && sha256sum --quiet --strict -c package.sha256"), 0);

  Outcome checked = check(package_);
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_TRUE(hasLine(checked.out, "ok    package.sha256: 16 files, every SHA-256 as listed")) << checked.out;
}

// Unlike the damage rows, a case may expect exit code 0: files that are not listed and a missing
// list give notes.
struct ChecksumCase {
  const char* label;
  std::function<void(const fs::path& package)> change;
  int code;
  std::vector<std::string> lines;  // the beginnings of lines of the check's output
};

// What check says of package.sha256: each listed file that is missing or
// differs, a line that is no checksum line, the files it does not list; a list
// that sha256sum wrote in binary mode, with capital digits, is as good.
TEST_F(QelPack, CheckNamesEachFileThatPackageSha256ListsOtherwise) {
  ASSERT_EQ(build(package_.string()).code, 0);
  // Gives the line number, counted from 1, at which the list holds a name. The name is compared
  // with its line feed, so a longer name that merely begins alike does not match. Each line must
  // end with a line feed, as build writes it: otherwise find gives npos, and npos + 1 starts again
  // at 0.
  const auto lineOf = [](const fs::path& p, const std::string& name) {
    const std::string list = readAll(p / "package.sha256");
    size_t number = 1;
    for (size_t at = 0; at < list.size(); at = list.find('\n', at) + 1, ++number) {
      if (list.compare(at + 66, name.size() + 1, name + "\n") == 0) return std::to_string(number);
    }
    // Written as a std::string because both returns of the lambda must have the same type. The
    // text cannot match a line number, so a missing name shows in the failed check.
    return std::string("<none>");
  };
  const ChecksumCase cases[] = {
      {"a listed archive missing", [](const fs::path& p) { fs::remove(p / "lib.zip"); }, 1,
       {"FAIL  package.sha256: lib.zip: missing (package.sha256 line " + lineOf(package_, "lib.zip") + ")"}},
      {"a byte more at the end of an archive, which still reads as a zip archive",
       [](const fs::path& p) { writeAll(p / "engsvr.zip", readAll(p / "engsvr.zip") + "x"); }, 1,
       {"FAIL  package.sha256: engsvr.zip: differs: its SHA-256 is ", "ok    engsvr.zip: 1 member",
        "check: 1 problem"}},
      {"a line that is no checksum line",
       [](const fs::path& p) { writeAll(p / "package.sha256", readAll(p / "package.sha256") + "lib.zip OK\n"); },
       1, {"FAIL  package.sha256 line 17: not a line of sha256sum's form"}},
      {"files it does not list", [](const fs::path& p) { writeAll(p / "readme.txt", "notes"); }, 0,
       {"note  package.sha256: does not list readme.txt", "ok    package.sha256: 16 files",
        "check: the package is complete and sound"}},
      {"written by sha256sum in binary mode, capital digits",
       [](const fs::path& p) {
         // -b puts an asterisk before each name. sed's \U turns the run of hex digits at the start
         // of a line into capitals and stops at the blank, so the file names keep their case.
         ASSERT_EQ(shell("cd " + quoted(p.string()) + " && rm package.sha256 && sha256sum -b -- * | "
                         "sed 's/^[0-9a-f]*/\\U&/' > ../list && mv ../list package.sha256"), 0);
       },
       0, {"ok    package.sha256: 16 files, every SHA-256 as listed"}},
      {"no package.sha256", [](const fs::path& p) { fs::remove(p / "package.sha256"); }, 0,
       {"note  no package.sha256: a copy of the package cannot be checked file by file",
        "check: the package is complete and sound"}},
  };
  for (const ChecksumCase& c : cases) {
    const fs::path copy = dir_.path() / "copy";
    fs::remove_all(copy);
    fs::copy(package_, copy, fs::copy_options::recursive);
    // The rows that add a line or a byte build on what the file held before, so each needs a new
    // copy.
    c.change(copy);
    Outcome o = check(copy);
    EXPECT_EQ(o.code, c.code) << c.label << "\n" << o.out;
    for (const std::string& line : c.lines) EXPECT_TRUE(hasLine(o.out, line)) << c.label << ": " << line << "\n" << o.out;
  }
}

// A staging tree that leaves archives out, what build says of them, and the
// notes of check.
struct PartialTree {
  // change leaves things out of a full staging tree. The archives are named in full, so the test
  // also finds one that was written although its folder is gone; the two lists of lines are
  // beginnings, as hasLine takes them.
  const char* label;
  std::function<void(const fs::path& staging)> change;
  std::set<std::string> archives;          // the package's archives
  std::vector<std::string> buildLines;     // in the summary
  std::vector<std::string> checkLines;     // in the check's output
};

TEST_F(QelPack, PartialStagingTreesBuildAndCheckWithNotesForWhatIsLeftOut) {
  // Makes a change that keeps just the named folders. keep is captured by value, since the
  // parameter is gone when the change runs.
  const auto only = [](std::set<std::string> keep) {
    return [keep](const fs::path& s) {
      for (const PackageArchive& archive : kPackageArchives) {
        if (!keep.count(archive.stagingName)) fs::remove_all(s / archive.stagingName);
      }
      // Sections whose folders have been removed stay in this manifest on purpose: with support
      // alone kept, [lib] and [install] match nothing, and build still succeeds because they hold
      // a * and no names.
      writeAll(s / "manifest.ini", "[support]\n* = 3.1\n[lib]\n* = 3.2\n[install]\n* = 5.2.0\n");
    };
  };
  // The package's archives, all of them and the six runtime ones.
  std::set<std::string> allArchives, runtimeFolders, runtimeArchives;
  // The sets come from the table of archives, so the expected files follow it. The numbers in the
  // texts below do not: 11 in all less one gives "leaves out 10", less the six runtime ones
  // "leaves out 5".
  for (const PackageArchive& archive : kPackageArchives) {
    allArchives.insert(archive.fileName);
    if (archive.role != ArchiveRole::kRuntime) continue;
    runtimeFolders.insert(archive.stagingName);
    runtimeArchives.insert(archive.fileName);
  }
  // Build and check each have to say what is left out: build with the reason in the staging tree,
  // check with what it means on the target machine. None of it is a failure.
  const PartialTree trees[] = {
      {"one archive only", only({"support"}), {"support.zip"},
       {"  1 archive ", "  left out         the installer goes on without them",
        "      install.zip (no folder STAGING/install)", "      sbwizsrv.zip (no folder STAGING/sbwizsrv)",
        "      S|scsupport.dll=3.1"},
       {"note  no install.zip: no install files are deployed",
        "note  no qel_data.zip: the data files in HomeDir\\bin stay as they are; the run traces "
        "'Could not unzip: PackageDir\\qel_data.zip to <work folder>'",
        "note  no plist_data.zip: the price lists are not loaded; the run traces 'Could not unzip "
        "pricing files. plist_data.zip file not found.'",
        "note  no sbwizsrv.zip: the files of <Trilogy DUDudazuDod> stay as they are",
        "ok    support.zip: 1 member", "ok    package.tag: 1 tag lines name items of the package",
        "check: the package is sound; it leaves out 10 archives (notes above)"}},
      {"install.zip without cfgapp", [](const fs::path& s) {
         // cfgapp loses its folder, while plstadmn loses only its file and keeps an empty folder.
         // Neither archive is written, but build gives the two reasons in different words.
         fs::remove_all(s / "install/cfgapp");
         fs::remove_all(s / "install/plstadmn/plstadmn.exe");
         // The former manifest has a line for cfgapp, which would now name nothing and stop the
         // build.
         writeAll(s / "manifest.ini", "[install]\n* = 5.2.0\n"); },
       allArchives,
       {"  11 archives ", "      install.zip/plstadmn.zip (STAGING/install/plstadmn is empty)",
        "      install.zip/cfgapp.zip (no folder STAGING/install/cfgapp)", "      I|QEL.MDB=5.2.0"},
       {"note  install.zip: no cfgapp.zip: cfgapp.exe stays as it is; the run traces 'Could not "
        "unzip: <work folder>\\cfgapp.zip to <work folder>'",
        "note  install.zip: no plstadmn.zip: plstadmn.exe stays as it is",
        "      install.zip/tesmarq.zip: tesmarq.bmp -> HomeDir\\bin\\tesmarq.bmp",
        "check: the package is sound; it leaves out 2 archives (notes above)"}},
      {"model.zip without any model", [](const fs::path& s) {
         // An empty folder QRS is all that remains. model.zip is still written, with 0 members,
         // and the * of [model] then gives no tag line.
         fs::remove_all(s / "model");
         fs::create_directories(s / "model/QRS");
         writeAll(s / "manifest.ini", "[model]\n* = 6\n"); },
       allArchives,
       {"  model.zip               0 ", "      model.zip/QRS.ZIP (STAGING/model/QRS is empty)",
        "  package.tag      0 tag lines"},
       {"ok    model.zip: 0 members",
        "note  model.zip: carries no model archive: the model folders stay as they are",
        "check: the package is sound; it leaves out 1 archive (notes above)"}},
      {"runtime archives only", only(runtimeFolders), runtimeArchives,
       {"  6 archives ", "      V|lib.txt=3.2", "      model.zip (no folder STAGING/model)"},
       {"note  no install.zip: ", "note  no model.zip: the model folders stay as they are (those of "
        "product lines that are gone are still removed)",
        "note  no support.zip: the support files in <Trilogy Lib> stay as they are",
        "      scfrmsvr.zip: scfrmsvr.txt -> <Trilogy SCFormServer>\\scfrmsvr.txt",
        "check: the package is sound; it leaves out 5 archives (notes above)"}},
  };
  for (const PartialTree& tree : trees) {
    ScratchDir scratch;
    const fs::path staging = scratch.path() / "staging";
    const fs::path package = scratch.path() / "package";
    makeStaging(staging);
    // The change runs on the full tree, so a row states only what it takes away or replaces.
    tree.change(staging);
    Outcome built = runQelPack("build --programs " + quoted(programs_.string()) + " " +
                                   quoted(staging.string()) + " " + quoted(package.string()),
                               std::string(kPhrase) + "\n", scratch.path());
    ASSERT_EQ(built.code, 0) << tree.label << "\n" << built.out;
    for (const std::string& line : tree.buildLines) {
      EXPECT_TRUE(hasLine(built.out, line)) << tree.label << ": " << line << "\n" << built.out;
    }
    std::set<std::string> files = tree.archives;
    // The files other than archives are in a package whatever is left out. tree.archives supplies
    // the rest of the exact content.
    files.insert({"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL", "qel_inst.dat", "package.tag",
                  "package.sha256"});
    EXPECT_EQ(treeOf(package), files) << tree.label;
    // What is carried is the staging tree's.
    for (const std::string& archive : tree.archives) {
      // These three hold nested archives, so their members are not the files of the staging folder
      // and a direct comparison would fail.
      if (archive == "install.zip" || archive == "model.zip" || archive == "plist_data.zip") continue;
      const fs::path out = scratch.path() / "out" / archive;
      ASSERT_TRUE(extractAll(package / archive, out, kPhrase)) << tree.label << " " << archive;
      // Taking off the four characters of ".zip" gives the staging folder: support.zip was built
      // from support.
      EXPECT_TRUE(sameTree(out, staging / archive.substr(0, archive.size() - 4)))
          << tree.label << " " << archive;
    }

    // The fixture's helper would put its files into dir_; this run uses the row's own scratch
    // folder.
    Outcome checked = runQelPack("check " + quoted(package.string()), "", scratch.path());
    EXPECT_EQ(checked.code, 0) << tree.label << "\n" << checked.out;
    EXPECT_FALSE(hasLine(checked.out, "FAIL")) << tree.label << "\n" << checked.out;
    for (const std::string& line : tree.checkLines) {
      EXPECT_TRUE(hasLine(checked.out, line)) << tree.label << ": " << line << "\n" << checked.out;
    }
  }
}

// Names beyond ASCII travel in the package's ANSI code page: build stores a
// staging name in it (and its tag line), writes the code page into
// qel_inst.dat, and check reads the names back in it; a name the code page
// cannot hold, and a code page qel_pack does not know, are refused.
TEST_F(QelPack, NamesTravelInThePackagesCodePage) {
  struct Case {
    const char* option;      // --code-page, or empty
    const char* name;        // in qel_data, UTF-8
    const char* stored;      // its bytes in the package, or null when build refuses it
    unsigned codePage;       // as qel_inst.dat names it
    const char* says;        // a line of the output
  };
  // The same German name is taken in code page 1252 and refused in 1251, which has no ö. 932 is
  // refused for the code page itself, although plain.txt would fit any.
  const Case cases[] = {
      {"", "Gr\xC3\xB6\xC3\x9F" "e.dat", "Gr\xF6\xDF" "e.dat", 1252,
       "      qel_data.zip: Gr\xC3\xB6\xC3\x9F" "e.dat -> HomeDir\\bin\\Gr\xC3\xB6\xC3\x9F" "e.dat"},
      {"--code-page 1251 ", "\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB9\xD1\x81.txt", "\xCF\xF0\xE0\xE9\xF1.txt", 1251,
       "ok    qel_inst.dat: holds the archives' pass phrase; names in code page 1251"},
      {"--code-page 1251 ", "Gr\xC3\xB6\xC3\x9F" "e.dat", nullptr, 0,
       "STAGING/qel_data/Gr\xC3\xB6\xC3\x9F" "e.dat: holds \"\xC3\xB6\", which code page 1251 cannot hold"},
      {"--code-page 932 ", "plain.txt", nullptr, 0,
       "--code-page takes one of the single-byte ANSI code pages of Windows: 874, 1250, 1251"},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    const fs::path staging = scratch.path() / "staging";
    const fs::path package = scratch.path() / "package";
    makeStaging(staging);
    writeAll(staging / "qel_data" / c.name, "data");
    // The manifest gives the name in UTF-8 like the staging tree, so build has to convert it for
    // the tag line just as it does for the archive.
    writeAll(staging / "manifest.ini", std::string("[qel_data]\n") + c.name + " = 1.0\n");
    // option is empty or ends with a blank, as --programs follows it directly.
    Outcome built = runQelPack(std::string("build ") + c.option + "--programs " + quoted(programs_.string()) +
                                   " " + quoted(staging.string()) + " " + quoted(package.string()),
                               std::string(kPhrase) + "\n", scratch.path());
    // Refusals of a name and of the option are both among these rows, so the code is only required
    // not to be 0.
    if (!c.stored) {
      EXPECT_NE(built.code, 0) << c.name;
      EXPECT_NE(built.out.find(c.says), std::string::npos) << c.name << "\n" << built.out;
      EXPECT_FALSE(fs::exists(package / "qel_data.zip")) << c.name;
      continue;
    }
    ASSERT_EQ(built.code, 0) << c.name << "\n" << built.out;
    ZipReader reader;
    ASSERT_EQ(reader.open((package / "qel_data.zip").string()), DUNZIP_OK);
    std::set<std::string> names;
    ZipEntry entry;
    for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) names.insert(entry.name);
    // The stored bytes are compared, not what they read as: Größe.dat has to be in the archive as
    // one byte for each letter, F6 for ö and DF for ß.
    EXPECT_EQ(names.count(c.stored), 1u) << c.name;
    // The tag line carries the same single-byte name, so the two can be matched without
    // conversion.
    EXPECT_NE(readAll(package / "package.tag").find(std::string("D|") + c.stored + "=1.0\r\n"),
              std::string::npos) << c.name;
    std::string phrase;
    unsigned codePage = 0;
    // The optional third argument receives the code page that the settings name, which is what
    // check later reads the names with.
    ASSERT_TRUE(ReadArchiveSettings((package / "qel_inst.dat").string(), phrase, &codePage));
    EXPECT_EQ(codePage, c.codePage) << c.name;
    Outcome checked = runQelPack("check " + quoted(package.string()), "", scratch.path());
    EXPECT_EQ(checked.code, 0) << c.name << "\n" << checked.out;
    EXPECT_TRUE(hasLine(checked.out, c.says)) << c.name << "\n" << checked.out;
    // check prints the name in UTF-8 again, so the way from staging to package and back has to end
    // at the name it began with.
    EXPECT_TRUE(hasLine(checked.out, std::string("      qel_data.zip: ") + c.name)) << c.name << "\n" << checked.out;
  }
}

// The rule of a stored name on a Windows machine of each code page: what the
// unzip library writes, and when that is not the name the archive means.
TEST(NameRule, WhatTheUnzipLibraryWritesInTheCodePage) {
  // name holds raw bytes as an archive stores them, and markedUtf8 is the archive's flag that says
  // they are UTF-8. written is null where no text is expected or where the row does not ask for
  // it.
  struct Case {
    const char* name;
    bool markedUtf8;
    unsigned codePage;
    ZipNameUse use;
    const char* written;  // UTF-8, when the code page reads every byte
  };
  // The same bytes CF F0 E0 E9 F1 are a Russian word in 1251 and five accented letters in 1252,
  // and both are taken. The UTF-8 bytes C3 B6 C3 9F are different: read in 1252 each becomes a
  // character of its own, so Größe turns into GrÃ¶ÃŸe. 81 has no character in 1252, nor 98 in
  // 1251. COM¹ is refused as a device name of Windows, .. as a path that leads upward.
  const Case cases[] = {
      {"forms/order.frm", false, 1252, ZipNameUse::kTaken, "forms/order.frm"},
      {"forms/order.frm", true, 1252, ZipNameUse::kTaken, "forms/order.frm"},
      {"Gr\xF6\xDF" "e.dat", false, 1252, ZipNameUse::kTaken, "Gr\xC3\xB6\xC3\x9F" "e.dat"},
      {"\xCF\xF0\xE0\xE9\xF1.txt", false, 1251, ZipNameUse::kTaken, "\xD0\x9F\xD1\x80\xD0\xB0\xD0\xB9\xD1\x81.txt"},
      {"\xCF\xF0\xE0\xE9\xF1.txt", false, 1252, ZipNameUse::kTaken, "\xC3\x8F\xC3\xB0\xC3\xA0\xC3\xA9\xC3\xB1.txt"},
      {"Gr\xC3\xB6\xC3\x9F" "e.mdl", true, 1252, ZipNameUse::kMarkedUtf8, "Gr\xC3\x83\xC2\xB6\xC3\x83\xC5\xB8" "e.mdl"},
      {"Gr\xC3\xB6\xC3\x9F" "e.mdl", false, 1252, ZipNameUse::kReadsAsUtf8, "Gr\xC3\x83\xC2\xB6\xC3\x83\xC5\xB8" "e.mdl"},
      {"a\x81.txt", false, 1252, ZipNameUse::kUndefinedByte, nullptr},
      {"\x98.txt", false, 1251, ZipNameUse::kUndefinedByte, nullptr},
      {"COM\xB9.txt", false, 1252, ZipNameUse::kRefused, nullptr},
      {"a/../b.txt", false, 1252, ZipNameUse::kRefused, nullptr},
      {"a<b.txt", false, 1252, ZipNameUse::kRefused, nullptr},
  };
  for (const Case& c : cases) {
    std::string written;
    EXPECT_EQ(zipNameUse(c.name, c.markedUtf8, c.codePage, &written), c.use) << c.name << " " << c.codePage;
    // With a null the outcome alone is checked and the written name is left open.
    if (c.written) {
      EXPECT_EQ(written, c.written) << c.name << " " << c.codePage;
    }
  }
}

// UTF-16LE with its byte-order mark, from UTF-8 text of the Basic Multilingual Plane.
std::string utf16File(const std::string& utf8) {
  // Decodes one character per turn and writes it as two bytes. The input must be whole, valid
  // UTF-8, since the bytes that continue a character are read without a check. For ü, C3 BC: C3 &
  // 1F is 3, then 3 * 64 + 3C gives FC, written as FC 00.
  std::string bytes = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size();) {
    // The cast to unsigned char matters where char is signed: a byte such as C3 would otherwise
    // become a huge number and count as a three-byte start.
    unsigned c = static_cast<unsigned char>(utf8[i]);
    size_t length = 1;
    // The first byte tells the length: from E0 on three bytes with 4 bits of its own, from C0 on
    // two bytes with 5. Anything below is taken as ASCII.
    if (c >= 0xE0) {
      c &= 0x0F;
      length = 3;
    } else if (c >= 0xC0) {
      c &= 0x1F;
      length = 2;
    }
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    // Low byte first, as the byte-order mark FF FE announces.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The registry files of install.zip in their forms, and the lines check prints
// for them: a change that stays within the application's keys is told; a
// deletion, an autostart key or a key outside is a note, and with --strict a
// FAIL.
TEST_F(QelPack, CheckListsWhatTheRegistryFilesChangeAndMarksWhatAReviewerMustSee) {
  // The old REGEDIT form: no brackets, and key and value on one line. It names qeldownload.exe
  // without a folder, and check must show it with the one the installer will put in.
  writeAll(staging_ / "install/npl.reg",
           "REGEDIT\r\n"
           "HKEY_CLASSES_ROOT\\QelNplFile\\shell\\open\\command = qeldownload.exe -I %1\r\n");
  writeAll(staging_ / "install/apl.reg",
           "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\Loader]\n"
           "\"Apl\"=\"\\\"C:\\\\Old\\\\qeldownload.exe\\\" -I -Y %1\"\n");
  writeAll(staging_ / "install/ZQWebServiceClient.reg",
           "REGEDIT4\r\n\r\n"
           "; the web service client\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\ZQWebServiceClient]\r\n"
           "\"Endpoint\"=\"http://localhost/zq\"\r\n"
           "\"Retired\"=-\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
           "\"ZQAgent\"=\"C:\\\\ZQ\\\\agent.exe\"\r\n"
           "[-HKEY_LOCAL_MACHINE\\Software\\Unrelated]\r\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Trilogy\\Selling Chain\\3.2]\r\n"
           "\"Dll Path\"=\"C:\\\\Trilogy\\\\Lib\"\r\n");
  writeAll(staging_ / "install/tqconfig.dll", "MZ configuration server");
  writeAll(staging_ / "install/actsafe.reg",
           utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                     "[HKEY_CLASSES_ROOT\\CLSID\\{1DA56BDB-1FD0-4737-BFF3-5EE4C1BF9DE1}\\InprocServer32]\r\n"
                     "@=\"C:\\\\PROGRA~1\\\\QEL\\\\bin\\\\TqConfig.dll\"\r\n"
                     "[HKEY_CLASSES_ROOT\\CLSID\\{1DA56BDB-1FD0-4737-BFF3-5EE4C1BF9DE1}\\ProgID]\r\n"
                     "@=\"Qel.TqConfig.1\"\r\n"
                     "[HKEY_CLASSES_ROOT\\Qel.TqConfig.1]\r\n"
                     "@=\"Konfiguration für Qel\"\r\n"
                     "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-C000-000000000046}]\r\n"
                     "\"Flags\"=hex:01,02,\\\r\n"
                     "  03,04\r\n"
                     "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\QelAgent]\r\n"
                     "\"Start\"=dword:00000002\r\n"));
  // The files added to install take their value from the *. The other sections are dropped, as
  // this test does not look at tag lines.
  writeAll(staging_ / "manifest.ini", "[install]\n* = 5.2.0\n");
  ASSERT_EQ(build(package_.string()).code, 0);

  // line is the text after the six-character start of an output line. marked says whether that
  // start is a note, and a FAIL under --strict, or blanks in both runs.
  struct Expected { const char* line; bool marked; };
  const Expected lines[] = {
      {"install.zip/npl.reg: REGEDIT, 8-bit; loader lines pointed at HomeDir\\bin, then merged "
       "with regedit: 1 change", false},
      {"install.zip/npl.reg line 2: HKEY_CLASSES_ROOT\\QelNplFile\\shell\\open\\command = HomeDir\\bin\\"
       "qeldownload.exe -I %1: outside the application's keys", true},
      {"install.zip/apl.reg: Windows Registry Editor Version 5.00, 8-bit; loader lines pointed "
       "at HomeDir\\bin, then merged with regedit: 2 changes", false},
      {"install.zip/apl.reg line 4: [HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\Loader] "
       "\"Apl\"=\"\\\"HomeDir\\\\bin\\\\qeldownload.exe\\\" -I -Y %1\"", false},
      {"install.zip/ZQWebServiceClient.reg: REGEDIT4, 8-bit; merged with regedit as the package "
       "ships it: 8 changes", false},
      {"install.zip/ZQWebServiceClient.reg line 5: [HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\"
       "ZQWebServiceClient] \"Endpoint\"=\"http://localhost/zq\"", false},
      {"install.zip/ZQWebServiceClient.reg line 6: [HKEY_LOCAL_MACHINE\\Software\\QelConfigurator\\"
       "ZQWebServiceClient] \"Retired\"=-: deletes the value", true},
      {"install.zip/ZQWebServiceClient.reg line 8: [HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
       "CurrentVersion\\Run] \"ZQAgent\"=\"C:\\\\ZQ\\\\agent.exe\": an autostart key; outside the "
       "application's keys", true},
      {"install.zip/ZQWebServiceClient.reg line 9: [-HKEY_LOCAL_MACHINE\\Software\\Unrelated]: deletes "
       "the key and all below it; outside the application's keys", true},
      {"install.zip/ZQWebServiceClient.reg line 11: [HKEY_LOCAL_MACHINE\\Software\\Trilogy\\Selling Chain\\"
       "3.2] \"Dll Path\"=\"C:\\\\Trilogy\\\\Lib\"", false},
      {"install.zip/actsafe.reg: Windows Registry Editor Version 5.00, UTF-16; merged with regedit "
       "from HomeDir\\bin after the install files: 10 changes", false},
      {"install.zip/actsafe.reg line 4: [HKEY_CLASSES_ROOT\\CLSID\\{1DA56BDB-1FD0-4737-BFF3-5EE4C1BF9DE1}"
       "\\InprocServer32] @=\"C:\\\\PROGRA~1\\\\QEL\\\\bin\\\\TqConfig.dll\"", false},
      {"install.zip/actsafe.reg line 8: [HKEY_CLASSES_ROOT\\Qel.TqConfig.1] @=\"Konfiguration für Qel\"",
       false},
      {"install.zip/actsafe.reg line 10: [HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-C000-000000000046}] "
       "\"Flags\"=hex:01,02,03,04: outside the application's keys", true},
      {"install.zip/actsafe.reg line 13: [HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\QelAgent] "
       "\"Start\"=dword:00000002: an autostart key; outside the application's keys", true},
  };
  // The same package is checked twice: --strict turns the marked lines from notes into failures
  // and must leave their texts and all other lines alone.
  Outcome noted = check(package_);
  EXPECT_EQ(noted.code, 0) << noted.out;
  Outcome strict = check(package_, "--strict ");
  EXPECT_EQ(strict.code, 1) << strict.out;
  for (const Expected& e : lines) {
    EXPECT_TRUE(hasLine(noted.out, std::string(e.marked ? "note  " : "      ") + e.line))
        << e.line << "\n" << noted.out;
    EXPECT_TRUE(hasLine(strict.out, std::string(e.marked ? "FAIL  " : "      ") + e.line))
        << e.line << "\n" << strict.out;
  }
  EXPECT_FALSE(hasLine(noted.out, "FAIL")) << noted.out;
  EXPECT_TRUE(hasLine(strict.out, "check: 9 problems")) << strict.out;

  // A package whose registry files change nothing a reviewer must see passes
  // --strict; dword: takes 1 to 8 hexadecimal digits, as regedit does.
  writeAll(staging_ / "install/ZQWebServiceClient.reg",
           "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\QelConfigurator\\ZQ]\r\n\"On\"=dword:1\r\n");
  // These three files hold marked changes or are not needed here; what remains is one key of the
  // application under HKEY_CURRENT_USER.
  for (const char* name : {"npl.reg", "apl.reg", "actsafe.reg"}) fs::remove(staging_ / "install" / name);
  const fs::path clean = dir_.path() / "clean";
  ASSERT_EQ(build(clean.string()).code, 0);
  strict = check(clean, "--strict ");
  EXPECT_EQ(strict.code, 0) << strict.out;
  EXPECT_TRUE(hasLine(strict.out, "      install.zip/ZQWebServiceClient.reg line 3: [HKEY_CURRENT_USER\\"
                                  "Software\\QelConfigurator\\ZQ] \"On\"=dword:1")) << strict.out;
}

// The demonstration package as a release pipeline gates it: check --strict
// --allow tools/demo/registry-allow.txt passes it as it is (and --strict alone
// does not), and fails it, naming the line, once a Run key is added to npl.reg
// (where regedit takes HKEY_CLASSES_ROOT lines only) or to actsafe.reg.
TEST_F(QelPack, TheDemonstrationPackagePassesTheReleaseGateUntilARunKeyIsAdded) {
  // QEL_SOURCE_DIR is set by the build. The demonstration staging tree and its allow file are used
  // from the source tree, so an edit of either can move the line numbers and counts expected
  // below.
  const fs::path source = QEL_SOURCE_DIR;
  const std::string allowFile = (source / "tools/demo/registry-allow.txt").string();
  // Ends with a blank because the package path is put directly after it.
  const std::string gate = "--strict --allow " + quoted(allowFile) + " ";
  struct Case {
    const char* label;
    const char* regFile;  // what is added to, or null
    std::string added;
    const char* options;  // "gate" for the gate's, else as given
    int code;
    std::vector<std::string> lines;
  };
  // The added lines meet two different rules. In npl.reg regedit passes over a line of another
  // root, so there is one problem, and it is about a line without effect. In actsafe.reg the key
  // and its value both take effect and are not covered by the allow file, so there are two.
  const Case cases[] = {
      {"as it is", nullptr, "", "gate", 0,
       {"note  install.zip/npl.reg line 2: HKEY_CLASSES_ROOT\\.npl = QelNplFile: outside the "
        "application's keys; allowed by " + allowFile + " line 7",
        "note  install.zip/actsafe.reg line 6: [HKEY_CLASSES_ROOT\\CLSID\\{1DA56BDB-1FD0-4737-BFF3-"
        "5EE4C1BF9DE1}\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}]: outside the "
        "application's keys; allowed by " + allowFile + " line 14",
        "check: the package is complete and sound"}},
      {"as it is, without the allow file", nullptr, "", "--strict ", 1,
       {"FAIL  install.zip/apl.reg line 2: HKEY_CLASSES_ROOT\\.apl = QelAplFile: outside the "
        "application's keys", "check: 8 problems"}},
      {"a Run key in npl.reg", "npl.reg",
       "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\QelAgent = C:\\Qel\\agent.exe\r\n",
       "gate", 1,
       {"FAIL  install.zip/npl.reg line 5: HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
        "CurrentVersion\\Run\\QelAgent = C:\\Qel\\agent.exe: regedit takes only lines that begin with "
        "HKEY_CLASSES_ROOT, in the first column, in a REGEDIT file and passes over this one",
        "check: 1 problem"}},
      {"a Run key in actsafe.reg", "actsafe.reg",
       "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
       "\"QelAgent\"=\"C:\\\\Qel\\\\agent.exe\"\r\n",
       "gate", 1,
       {"FAIL  install.zip/actsafe.reg line 9: [HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
        "CurrentVersion\\Run] \"QelAgent\"=\"C:\\\\Qel\\\\agent.exe\": an autostart key; outside the "
        "application's keys", "check: 2 problems"}},
  };
  for (const Case& c : cases) {
    ScratchDir scratch;
    const fs::path staging = scratch.path() / "staging";
    const fs::path package = scratch.path() / "package";
    // A copy, so that the files written and the lines added below never reach the source tree.
    fs::copy(source / "tools/demo/staging", staging, fs::copy_options::recursive);
    // What tools/demo.sh copies from the build's fixtures.
    for (const char* file : {"install/msxml.msi", "install/soapsdk.msi", "install/tqconfig.dll",
                             "install/kvrprcimpexp.dll", "install/kvrsoapheaderhandler.dll",
                             "install/vcredist_x86.exe", "engsvr/engsrv.exe", "engsvr/Engine.ocx",
                             "lib/sbengine.tlb", "lib/sbwiz32.dll", "scbkbone/Backbone.dll",
                             "sbwizsrv/DUDudazuDod.exe"}) {
      writeAll(staging / file, std::string("MZ stand-in for ") + file);
    }
    if (c.regFile) {
      const fs::path reg = staging / "install" / c.regFile;
      writeAll(reg, readAll(reg) + c.added);
    }
    Outcome built = runQelPack("build --programs " + quoted(programs_.string()) + " " +
                                   quoted(staging.string()) + " " + quoted(package.string()),
                               std::string(kPhrase) + "\n", scratch.path());
    ASSERT_EQ(built.code, 0) << c.label << "\n" << built.out;
    // The word gate in a row is replaced by the options made above, which hold a path known only
    // at run time. It is compared as a std::string because == on two char pointers would compare
    // addresses.
    const std::string options = std::string(c.options) == "gate" ? gate : c.options;
    Outcome checked = runQelPack("check " + options + quoted(package.string()), "", scratch.path());
    EXPECT_EQ(checked.code, c.code) << c.label << "\n" << checked.out;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(hasLine(checked.out, line)) << c.label << ": " << line << "\n" << checked.out;
    }
  }
}

// The allow file as --allow reads it: comments, blanks and the short roots
// pass; a line that names no key stops on the command line (exit code 2); a
// key that allows nothing in the package is told.
TEST_F(QelPack, AllowFilesNameKeysOrStopTheCheck) {
  ASSERT_EQ(build(package_.string()).code, 0);
  struct Case {
    std::string text;
    int code;
    const char* says;
  };
  // A # after a blank begins a comment, but the one in Vendor#2 belongs to the key. The standard
  // package has no registry files, so its keys allow nothing; that is told and leaves the code at
  // 0. The second file fails because a key must begin with a root.
  const Case cases[] = {
      {"# expected\r\n\r\n  HKCR\\.npl   # the loader's file type\r\nHKEY_LOCAL_MACHINE\\Software\\Vendor#2\n", 0,
       "allow.txt line 4: HKEY_LOCAL_MACHINE\\Software\\Vendor#2: allows no change of this package"},
      {"HKEY_CLASSES_ROOT\\.npl\nSoftware\\QelConfigurator\n", 2,
       "allow.txt line 2: Software\\QelConfigurator: not a registry key"},
  };
  for (const Case& c : cases) {
    writeAll(dir_.path() / "allow.txt", c.text);
    Outcome o = runQelPack("check --strict --allow " + quoted((dir_.path() / "allow.txt").string()) + " " +
                               quoted(package_.string()),
                           "", dir_.path());
    EXPECT_EQ(o.code, c.code) << c.text << "\n" << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.text << "\n" << o.out;
  }
  // An allow file that cannot be read ends like one with a bad line: as an error of the command
  // line, not as a finding about the package.
  Outcome missing = runQelPack("check --allow " + quoted((dir_.path() / "none.txt").string()) + " " +
                                   quoted(package_.string()), "", dir_.path());
  EXPECT_EQ(missing.code, 2) << missing.out;
}

// The listing reads a registry file as regedit merges it (each case as
// Wine's regedit merged it): the lines it sets, with the key each value goes
// into, and the lines it passes over or takes in part.
TEST(RegFileListing, ReadsAFileAsRegeditMergesIt) {
  // The number beside each line is its line in the file, which the expectations below refer to.
  // Within this test the variable hides the helper function of the same name.
  const std::string quoted =
      "REGEDIT4\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Try\\A]\r\n"    // 3
      "\"One\"=dword:1\r\n"                           // 4
      "\"Bad\"=dword:zzzz\r\n"                        // 5: no hex digits
      "\"Nine\"=dword:123456789\r\n"                  // 6: more than 8
      "[HKEY_CURRENT_USER\\Software\\Try\\B\r\n"      // 7: does not close
      "\"IntoA\"=\"x\"\r\n"                           // 8: goes into A
      "\"Hex\"=hex:01,02,\\\r\n"                      // 9
      "\"Next\"=\"lost\"\r\n"                         // 10: no hex bytes after line 9
      "\"Trail\"=\"z\" junk\r\n"                      // 11: text after the string
      "[HKLM\\Software\\Try]\r\n"                     // 12: no root regedit knows
      "\"Nowhere\"=\"v\"\r\n"                         // 13: outside any key
      "[HKEY_CURRENT_USER\\Software\\Try\\C]\r\n"     // 14
      "\"HexOk\"=hex:01,02,\\\r\n\r\n  03\r\n"       // 15-17: a blank line between is passed over
      "@=str:\"x\"\r\n"                               // 18: a type regedit does not know
      "Endpoint=x\r\n";                               // 19: no key, value or comment
  // In this form only lines that begin in the first column with HKEY_CLASSES_ROOT take effect, so
  // one of the three does.
  const std::string oldForm =
      "REGEDIT\r\n"
      "HKEY_CLASSES_ROOT\\TryOld = v1\r\n"            // 2
      "HKEY_CURRENT_USER\\Software\\Try = v2\r\n"     // 3: not HKEY_CLASSES_ROOT
      " HKEY_CLASSES_ROOT\\TryIndent = v3\r\n";       // 4: not in the first column
  struct Case {
    const std::string* file;
    std::vector<std::string> changes;  // "line: text"
    std::vector<size_t> problems;      // their lines
  };
  const Case cases[] = {
      {&quoted,
       {"3: [HKEY_CURRENT_USER\\Software\\Try\\A]", "4: [HKEY_CURRENT_USER\\Software\\Try\\A] \"One\"=dword:1",
        "8: [HKEY_CURRENT_USER\\Software\\Try\\A] \"IntoA\"=\"x\"", "14: [HKEY_CURRENT_USER\\Software\\Try\\C]",
        "15: [HKEY_CURRENT_USER\\Software\\Try\\C] \"HexOk\"=hex:01,02,03"},
       {5, 6, 7, 10, 11, 12, 13, 18, 19}},
      {&oldForm, {"2: HKEY_CLASSES_ROOT\\TryOld = v1"}, {3, 4}},
  };
  for (const Case& c : cases) {
    const RegFileListing listing = ListRegFile(*c.file);
    std::vector<std::string> changes;
    for (const RegChange& change : listing.changes) {
      changes.push_back(std::to_string(change.line) + ": " + change.text);
    }
    std::vector<size_t> problems;
    for (const RegFileProblem& problem : listing.problems) problems.push_back(problem.line);
    EXPECT_EQ(changes, c.changes);
    // Of the problems just the line numbers are compared, in order; their wording is checked
    // through the output of qel_pack.
    EXPECT_EQ(problems, c.problems);
  }
}

// A throw-away signer, made by openssl at test time: a self-signed code-signing
// certificate and its key, encrypted with kKeyPassword (also in password.txt).
const char kKeyPassword[] = "key password 9";
// The subject as qel_pack prints it, with the common name first. makeSigner gives openssl the same
// parts in the opposite order, so the two texts have to be changed together.
const char kSignerName[] = "CN=Qel Test Signer, O=Tesmarq Test, C=DE";

struct TestSigner {
  fs::path certificate;
  fs::path key;
  fs::path passwordFile;
  // Names no password, so build takes it from the second line of standard input unless
  // --sign-pass-file is added. Ends with a blank for what follows.
  std::string options() const {
    return "--sign-cert " + quoted(certificate.string()) + " --sign-key " + quoted(key.string()) + " ";
  }
};

// The password file is written first because openssl reads it to encrypt the key. The certificate
// signs itself, so it also serves as the trusted root in the checks. Failure shows as an EXPECT,
// since the function returns a value; the signer it returns then points to files that are not
// there.
TestSigner makeSigner(const fs::path& folder, const std::string& subject = "/C=DE/O=Tesmarq Test/CN=Qel Test Signer") {
  const TestSigner signer = {folder / "signer.pem", folder / "signer.key", folder / "password.txt"};
  writeAll(signer.passwordFile, std::string(kKeyPassword) + "\n");
  EXPECT_EQ(shell("openssl req -x509 -newkey rsa:2048 -days 30 -subj " + quoted(subject) +
                  " -addext extendedKeyUsage=codeSigning -keyout " + quoted(signer.key.string()) +
                  " -out " + quoted(signer.certificate.string()) + " -passout " +
                  quoted("file:" + signer.passwordFile.string()) + " >/dev/null 2>&1"),
            0);
  return signer;
}

// A second opinion from a separate tool: 0 means that the signature verifies against the given
// roots. Its output is dropped, so a failure shows just the exit code.
int osslsigncodeVerify(const fs::path& program, const fs::path& roots) {
  return shell("osslsigncode verify -CAfile " + quoted(roots.string()) + " -in " + quoted(program.string()) +
               " >/dev/null 2>&1");
}

// build --sign-cert --sign-key signs the three programs before package.sha256
// is written; check names the signer and whether each signature verifies, and
// --require-signed fails an unsigned program, a signature whose root is not
// trusted and a program changed after it was signed.
TEST_F(QelPack, BuildSignsTheProgramsAndCheckRequireSignedPassesOnlySignaturesThatVerify) {
  const TestSigner signer = makeSigner(dir_.path() / "signer");
  const std::string programs = "build --programs " + quoted(programs_.string()) + " ";
  const std::string operands = quoted(staging_.string()) + " " + quoted(package_.string());
  // The order of the two input lines is fixed: the pass phrase of the archives, then the password
  // of the signing key.
  Outcome built = runQelPack(programs + signer.options() + operands,
                             std::string(kPhrase) + "\n" + kKeyPassword + "\n", dir_.path());
  ASSERT_EQ(built.code, 0) << built.out;
  EXPECT_EQ(built.out.find(kKeyPassword), std::string::npos) << built.out;
  EXPECT_TRUE(hasLine(built.out, std::string("      signed by ") + kSignerName + " (Authenticode, SHA-256)"))
      << built.out;
  for (const char* program : {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL"}) {
    // Signing adds to the file, so equal bytes would mean that an unsigned program went into the
    // package.
    EXPECT_NE(readAll(package_ / program), readAll(programs_ / program)) << program;
    EXPECT_EQ(osslsigncodeVerify(package_ / program, signer.certificate), 0) << program;
  }
  // Passes only if the digests were taken after signing, as the signature changes the files.
  EXPECT_EQ(shell("cd " + quoted(package_.string()) + " && sha256sum --quiet --strict -c package.sha256"), 0);

  // The signer's own certificate is given as the root, which makes its self-signed signature one
  // that verifies.
  const std::string trusted = "--require-signed --ca-file " + quoted(signer.certificate.string()) + " ";
  Outcome checked = check(package_, trusted.c_str());
  EXPECT_EQ(checked.code, 0) << checked.out;
  for (const char* program : {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL"}) {
    EXPECT_TRUE(hasLine(checked.out, std::string("ok    ") + program + ": signed by " + kSignerName +
                                         "; the signature verifies")) << program << "\n" << checked.out;
  }

  // change may be null, when the options alone make the difference. The rows come in pairs: the
  // same package fails with --require-signed and merely gets a note without it.
  struct Case {
    const char* label;
    std::function<void(const fs::path& package)> change;
    std::string options;
    int code;
    std::string line;
  };
  // The common end of two expected lines, which differ in FAIL or note. The reason quoted is that
  // no trusted root vouches for the self-signed certificate.
  const std::string untrusted = std::string(": signed by ") + kSignerName +
                                ", but the signature does not verify: self-signed certificate";
  const Case cases[] = {
      {"root not trusted", nullptr, "--require-signed ", 1, "FAIL  DZIP32.DLL" + untrusted},
      {"root not trusted, signatures not required", nullptr, "", 0, "note  DZIP32.DLL" + untrusted},
      {"changed after signing", [](const fs::path& p) {
         std::string bytes = readAll(p / "DZIP32.DLL");
         // A byte outside the headers and sections but covered by the signature's digest, so the
         // file still reads as a sound DLL and only the signature notices.
         bytes[0x60] = static_cast<char>(bytes[0x60] ^ 0x20);  // in the DOS stub's text
         writeAll(p / "DZIP32.DLL", bytes); },
       trusted, 1, std::string("FAIL  DZIP32.DLL: signed by ") + kSignerName +
                       ", but the signature does not verify: the file was changed after it was signed"},
      {"unsigned", [&](const fs::path& p) {
         fs::copy_file(programs_ / "DZIP32.DLL", p / "DZIP32.DLL", fs::copy_options::overwrite_existing); },
       trusted, 1, "FAIL  DZIP32.DLL: not signed"},
      {"unsigned, signatures not required", [&](const fs::path& p) {
         fs::copy_file(programs_ / "DZIP32.DLL", p / "DZIP32.DLL", fs::copy_options::overwrite_existing); },
       "", 0, "note  DZIP32.DLL: not signed"},
  };
  for (const Case& c : cases) {
    const fs::path copy = dir_.path() / "changed";
    fs::remove_all(copy);
    fs::copy(package_, copy, fs::copy_options::recursive);
    // With a null change the copy stays as build made it. Otherwise the list is written again from
    // the names it already holds: 64 digits and two separators put each name at column 67.
    if (c.change) {
      c.change(copy);
      // package.sha256 listing the change, so that only the signature can fail.
      ASSERT_EQ(shell("cd " + quoted(copy.string()) + " && sha256sum $(cut -c67- package.sha256) >../list && "
                      "mv ../list package.sha256"), 0);
    }
    Outcome o = check(copy, c.options.c_str());
    EXPECT_EQ(o.code, c.code) << c.label << "\n" << o.out;
    EXPECT_TRUE(hasLine(o.out, c.line)) << c.label << "\n" << o.out;
    // The form of the program is judged apart from its signature, so this line has to appear in
    // all rows, the failing ones included.
    EXPECT_TRUE(hasLine(o.out, "ok    DZIP32.DLL: i386 DLL exporting dzip")) << c.label << "\n" << o.out;
  }
}

// What build does with a signing key's password (a file or the line after the
// pass phrase, never an argument) and what it refuses before it writes
// anything: a key that does not open or is not the certificate's, signing
// options without their partners, a time-stamp server that does not answer.
TEST_F(QelPack, BuildSignsWithAKeyItCanOpenAndRefusesTheRestWritingNothing) {
  const TestSigner signer = makeSigner(dir_.path() / "signer");
  // A signer with a key pair of its own. Its certificate is combined with the first signer's key,
  // which opens with the password but does not belong to it.
  const TestSigner other = makeSigner(dir_.path() / "other", "/CN=Someone Else");
  writeAll(dir_.path() / "wrong.txt", "not the password\n");
  const std::string cert = quoted(signer.certificate.string());
  const std::string key = quoted(signer.key.string());
  const std::string phrase = std::string(kPhrase) + "\n";
  const std::string withPassword = phrase + kKeyPassword + "\n";
  struct Case {
    const char* label;
    std::string options;
    std::string input;
    int code;
    const char* says;
  };
  // Code 2 marks options that cannot be used together or at all, code 1 a key, certificate or
  // server that fails when it is tried. Giving the password as an argument is refused for the
  // option itself, though the password is right. The row of the silent server relies on nothing
  // listening on that port of the test machine.
  const Case cases[] = {
      {"password from a file", signer.options() + "--sign-pass-file " + quoted(signer.passwordFile.string()),
       phrase, 0, "      signed by CN=Qel Test Signer"},
      {"wrong password", signer.options(), phrase + "not the password\n", 1,
       "does not open with the password given; no package written"},
      {"wrong password in the file", signer.options() + "--sign-pass-file " + quoted((dir_.path() / "wrong.txt").string()),
       phrase, 1, "does not open with the password given"},
      {"no password", signer.options(), phrase, 1, "no password for it came on standard input"},
      {"key of another certificate", "--sign-cert " + quoted(other.certificate.string()) + " --sign-key " + key,
       withPassword, 1, "not the key of the certificate"},
      {"no certificate", "--sign-cert " + quoted((staging_ / "manifest.ini").string()) + " --sign-key " + key,
       withPassword, 1, "manifest.ini: not a certificate (PEM or DER)"},
      {"certificate without key", "--sign-cert " + cert, withPassword, 2, "--sign-cert and --sign-key go together"},
      {"time stamp without signing", "--timestamp http://127.0.0.1:9/", phrase, 2, "need --sign-cert and --sign-key"},
      {"time stamp not over http", signer.options() + "--timestamp ftp://tsa.example/", withPassword, 2,
       "--timestamp needs an http:// or https:// URL"},
      {"password as an argument", signer.options() + "--sign-pass " + quoted(kKeyPassword), phrase, 2,
       "never from the command line"},
      {"time-stamp server that does not answer", signer.options() + "--timestamp http://127.0.0.1:9/",
       withPassword, 1, "cannot sign "},
  };
  for (const Case& c : cases) {
    const fs::path package = dir_.path() / "signed";
    // The rows share this path, so a package written by the row before has to go first.
    fs::remove_all(package);
    Outcome o = runQelPack("build --programs " + quoted(programs_.string()) + " " + c.options + " " +
                               quoted(staging_.string()) + " " + quoted(package.string()),
                           c.input, dir_.path());
    EXPECT_EQ(o.code, c.code) << c.label << "\n" << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.label << "\n" << o.out;
    // Holds for the refusals too, among them the row that passes the password as an argument: the
    // message must not repeat it.
    EXPECT_EQ(o.out.find(kKeyPassword), std::string::npos) << c.label << "\n" << o.out;
    // The folder exists exactly when build succeeded. A time stamp that fails comes late, during
    // signing, and still must leave nothing behind.
    EXPECT_EQ(fs::exists(package), c.code == 0) << c.label;
  }
}

TEST(PackManifest, ParsesLinesAndRefusesWhatPackageTagCannotCarry) {
  // A row expects either one line with its value and number or one error; the other side is null.
  struct Case {
    const char* text;
    const char* value;  // of the one line understood, or null
    int lineNumber;
    const char* error;  // the one error, or null
  };
  const Case cases[] = {
      {"; comment\n# comment\n\n[install] ; the archive\r\n  a.dll  =  1.0 # note\r\n", "1.0", 5, nullptr},
      {"[install]\na.dll = 1.0;beta#2\n", "1.0;beta#2", 2, nullptr},
      {"a.dll = 1\n", nullptr, 0, "manifest.ini line 1: a.dll stands before the first [section]"},
      {"[install\n", nullptr, 0, "manifest.ini line 1: a section line must end with ]"},
      {"[instal]\n", nullptr, 0, "manifest.ini line 1: [instal] is not a package archive's folder"},
      {"[plist_data]\n", nullptr, 0, "the installer keeps no record of the price lists"},
      {"[install]\na.dll\n", nullptr, 0, "manifest.ini line 2: expected name = value"},
      {"[install]\na.dll =\n", nullptr, 0, "manifest.ini line 2: a.dll has no value"},
      {"[install]\na.dll = 1=2\n", nullptr, 0, "holds = or a control character"},
      {"[install]\n= 1\n", nullptr, 0, "manifest.ini line 2: no name before ="},
  };
  for (const Case& c : cases) {
    std::vector<ManifestLine> lines;
    std::vector<std::string> errors;
    const bool ok = ParseManifest(c.text, &lines, &errors);
    EXPECT_EQ(ok, c.error == nullptr) << c.text;
    if (c.value) {
      // An ASSERT, because the next lines read lines[0].
      ASSERT_EQ(lines.size(), 1u) << c.text;
      EXPECT_EQ(lines[0].name, "a.dll");
      EXPECT_EQ(lines[0].value, c.value);
      EXPECT_EQ(lines[0].lineNumber, c.lineNumber);
    }
    if (c.error) {
      ASSERT_EQ(errors.size(), 1u) << c.text;
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
  }
}

TEST(PackManifest, SharedLetterWritesOneLineForEqualValues) {
  std::vector<ManifestLine> lines;
  std::vector<std::string> errors;
  ASSERT_TRUE(ParseManifest("[scfrmsvr]\n*=3.2\n[sbwizsrv]\nX.DLL=3.2\n[install]\ncfgapp=1\ncfgapp.zip=2\n",
                            &lines, &errors));
  // Each item has its section, the name in the package, a second name under which the manifest may
  // know it, and its letter. x.dll and X.DLL differ in case only and share the letter Y.
  const std::vector<PackageItem> items = {
      {"install", "cfgapp.zip", "cfgapp", 'I'},
      {"scfrmsvr", "x.dll", "", 'Y'},
      {"sbwizsrv", "X.DLL", "", 'Y'},
  };
  // The first line for an item wins, so cfgapp.zip gets 1. For Y both values are 3.2 and one line
  // is enough, in the spelling of the first item. The lines are returned although an error is
  // added, so a caller has to look at the errors too.
  EXPECT_EQ(PlanTagLines(lines, items, &errors), (std::vector<std::string>{"I|cfgapp.zip=1", "Y|x.dll=3.2"}));
  ASSERT_EQ(errors.size(), 1u);  // cfgapp and cfgapp.zip are one item
  EXPECT_NE(errors[0].find("line 7: cfgapp.zip has a line already (line 6)"), std::string::npos) << errors[0];
}

TEST(PackManifest, PackageSectionNamesThePackageAndRefusesAnythingElse) {
  // name and version are what the identity holds afterwards. A refused value leaves its field
  // empty, and a second name leaves the first in place. 65 characters are one more than allowed.
  // In the last row d is written as \x64, because a plain d would be read as part of the escape
  // before it.
  const struct {
    std::string text;
    const char* name;
    const char* version;
    const char* error;  // the one error, or null
  } cases[] = {
      {"[package]\nname = Qel upgrade\nversion = 5.2.1 # the release\n", "Qel upgrade", "5.2.1",
       nullptr},
      {"[PACKAGE]\nVersion=5.2.1\n[install]\na.dll = 1\n", "", "5.2.1", nullptr},
      {"[package]\nname = a\nname = b\n", "a", "",
       "manifest.ini line 3: [package] has a name already (line 2)"},
      {"[package]\ncolour = blue\n", "", "", "[package] takes name and version, not colour"},
      {"[package]\n* = 5.2.1\n", "", "", "[package] takes name and version, not *"},
      {"[package]\nname =\n", "", "", "the package's name cannot be used: it is empty"},
      {"[package]\nversion = " + std::string(65, '1') + "\n", "", "",
       "the package's version cannot be used: it is longer than 64 characters"},
      {"[package]\nname = Qel upgr\xc3\xa4\x64\n", "", "",
       "the package's name cannot be used: it holds a character that is not printable ASCII"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ManifestLine> lines;
    std::vector<std::string> errors;
    PackageIdentity identity;
    // The identity is an optional fourth argument; the other manifest tests call the function
    // without it.
    EXPECT_EQ(ParseManifest(c.text, &lines, &errors, &identity), c.error == nullptr);
    EXPECT_EQ(identity.name, c.name);
    EXPECT_EQ(identity.version, c.version);
    // Its lines are never tag lines.
    for (const ManifestLine& line : lines) EXPECT_EQ(line.section, "install");
    if (c.error) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    } else {
      // errors[0] is evaluated only when the check fails, and then the list has an entry.
      EXPECT_TRUE(errors.empty()) << errors[0];
    }
  }
}

TEST(PackageLayout, ModelFolderAsTheInstallerFindsIt) {
  // One digit from the pairs 2 and 9 shown here may follow the model's name and is dropped:
  // QRS2.ZIP goes to QRS. A 0 or two digits are not taken, and an empty result means that no
  // folder matches. .ZIP has to be there, but text after it does no harm, and case does not count.
  const std::pair<const char*, const char*> cases[] = {
      {"QRS.ZIP", "QRS"},  {"qrs.zip", "QRS"}, {"QRS2.ZIP", "QRS"}, {"QRS.ZIP.OLD", "QRS"},
      {"QRS0.ZIP", ""},    {"QRS12.ZIP", ""},  {"QRS", ""},         {".ZIP", ""},
      {"GARNET_HD9.zip", "GARNET_HD"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(ModelFolderForArchive(name), folder) << name;
}

}  // namespace
