// qel_pack, the package builder, run for real: build from a staging tree with
// the pass phrase on standard input, then check; the package read back with our
// reader and compared with the staging tree; the refusals of build and the
// failures of check, each with the line that names its cause. The manifest and
// the model-folder rule in-process.
#include <gtest/gtest.h>

#include <functional>

#include "settings/archive_settings.h"
#include "tools/pkgbuild/pack_manifest.h"
#include "tools/pkgbuild/package_layout.h"
#include "zip_reader.h"
#include "zip_test_util.h"
#include "zip_writer.h"

namespace {

const char kPhrase[] = "Qel pack phrase 7";

std::string qelPack() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "qel_pack").string();
}

struct Outcome {
  int code = -1;
  std::string out;  // standard output and standard error together
};

Outcome runQelPack(const std::string& arguments, const std::string& input, const fs::path& scratch) {
  const fs::path in = scratch / "stdin.txt";
  const fs::path out = scratch / "out.txt";
  writeAll(in, input);
  Outcome o;
  o.code = shell(quoted(qelPack()) + " " + arguments + " <" + quoted(in.string()) + " >" +
                 quoted(out.string()) + " 2>&1");
  o.out = readAll(out);
  return o;
}

bool hasLine(const std::string& out, const std::string& begin) {
  return out.compare(0, begin.size(), begin) == 0 || out.find("\n" + begin) != std::string::npos;
}

// A staging tree with content for every archive: install rows (a renamed one,
// a folder, a version file, the price-list template), the five nested
// archives, data with a folder, two model archives of one model folder, the
// price lists and the six runtime archives.
void makeStaging(const fs::path& s) {
  writeAll(s / "install/cfgapp/cfgapp.exe", "MZ configuration program");
  writeAll(s / "install/plstadmn/plstadmn.exe", "MZ price-list administration");
  writeAll(s / "install/help/cfgapp.hlp", sampleData(40000, 1, true));
  writeAll(s / "install/help/cfgapp.cnt", "contents");
  writeAll(s / "install/tesmarq/tesmarq.bmp", sampleData(5000, 2, false));
  writeAll(s / "install/KVRHELP/kvrhelp.chm", "product help");
  writeAll(s / "install/KVRHELP/pages/intro.htm", "<p>intro</p>");
  writeAll(s / "install/QEL.MDB", sampleData(300000, 3, false));
  writeAll(s / "install/MQENV.INI", "[MQ]\r\nQueueManager=QEL.QM\r\n");
  writeAll(s / "install/cfgapp_inst.dat", "[Version]\r\nTarget_Ver=5.2.0\r\n");
  writeAll(s / "install/plist.zip", "template price list");
  writeAll(s / "install/Inetwh16.dll/part1.bin", "first part");
  writeAll(s / "install/soa.txt", "");
  writeAll(s / "qel_data/qeldata.txt", "data");
  writeAll(s / "qel_data/forms/order.frm", "order form");
  fs::create_directories(s / "qel_data/empty");
  writeAll(s / "model/QRS/qrs.mdl", "QRS model");
  writeAll(s / "model/QRS2/qrs2.mdl", "QRS model, second part");
  writeAll(s / "model/PX/px.mdl", sampleData(20000, 4, true));
  writeAll(s / "support/scsupport.dll", "support library");
  writeAll(s / "plist_data/npl/npl.txt", "npl prices");
  writeAll(s / "plist_data/apl/apl.txt", "apl prices");
  writeAll(s / "plist_data/plist/plist.txt", "plist prices");
  for (const char* runtime : {"engsvr", "lib", "scbkbone", "scdgmsvr", "scfrmsvr", "sbwizsrv"}) {
    writeAll(s / runtime / (std::string(runtime) + ".txt"), std::string(runtime) + " component");
  }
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

// Three files that start like Windows programs, as --programs wants them.
fs::path makePrograms(const fs::path& folder) {
  for (const char* name : {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL"}) {
    writeAll(folder / name, std::string("MZ stand-in for ") + name);
  }
  return folder;
}

// Extracts every member with the pass phrase; false when any fails.
bool extractAll(const fs::path& archive, const fs::path& into, const char* phrase) {
  uint64_t failed = 0;
  ZipExtractOptions options;
  return zipExtractAll(archive.string(), into.string(), phrase, 1, options, &failed) == DUNZIP_OK &&
         failed == 0;
}

// Rewrites an archive after `change` has edited its extracted tree.
void repack(const fs::path& archive, const char* phrase, const std::function<void(const fs::path&)>& change) {
  const fs::path tree = archive.string() + ".tree";
  ASSERT_TRUE(extractAll(archive, tree, phrase));
  change(tree);
  fs::remove(archive);
  ZipWriter writer;
  ASSERT_EQ(writer.create(archive.string(), phrase, 6), DZIP_OK);
  ASSERT_EQ(writer.addTree(tree.string(), ""), DZIP_OK);
  ASSERT_EQ(writer.finish(), DZIP_OK);
  fs::remove_all(tree);
}

// Sets the stored CRC of the archive's first member to a wrong value.
void breakFirstCrc(const fs::path& archive) {
  std::string bytes = readAll(archive);
  const size_t central = bytes.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 0x5a);
  writeAll(archive, bytes);
}

class QelPack : public ::testing::Test {
 protected:
  void SetUp() override {
    makeStaging(staging_);
    makePrograms(programs_);
  }
  Outcome build(const std::string& package, const std::string& input = std::string(kPhrase) + "\n") {
    return runQelPack("build --programs " + quoted(programs_.string()) + " " +
                          quoted(staging_.string()) + " " + quoted(package),
                      input, dir_.path());
  }
  Outcome check(const fs::path& package) {
    return runQelPack("check " + quoted(package.string()), "", dir_.path());
  }

  ScratchDir dir_;
  fs::path staging_ = dir_.path() / "staging";
  fs::path programs_ = dir_.path() / "programs";
  fs::path package_ = dir_.path() / "package";
};

TEST_F(QelPack, BuildsAPackageThatChecksSoundAndHoldsTheStagingTree) {
  Outcome built = build(package_.string());
  ASSERT_EQ(built.code, 0) << built.out;
  EXPECT_EQ(built.out.find(kPhrase), std::string::npos) << "the phrase was printed";
  EXPECT_TRUE(hasLine(built.out, "  install.zip ")) << built.out;
  EXPECT_NE(built.out.find("I|cfgapp.zip=5.2.1"), std::string::npos) << built.out;

  std::set<std::string> expected = {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL", "qel_inst.dat",
                                    "package.tag"};
  for (const char* archive : {"install.zip", "qel_data.zip", "model.zip", "support.zip",
                              "plist_data.zip", "engsvr.zip", "lib.zip", "scbkbone.zip",
                              "scdgmsvr.zip", "scfrmsvr.zip", "sbwizsrv.zip"}) {
    expected.insert(archive);
  }
  EXPECT_EQ(treeOf(package_), expected);
  for (const char* program : {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL"}) {
    EXPECT_EQ(readAll(package_ / program), readAll(programs_ / program)) << program;
  }

  // The setting holds the phrase, scrambled.
  std::string phrase;
  ASSERT_TRUE(ReadArchiveSettings((package_ / "qel_inst.dat").string(), phrase));
  EXPECT_EQ(phrase, kPhrase);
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
  ASSERT_TRUE(extractAll(package_ / "install.zip", out / "install.zip", kPhrase));
  ASSERT_TRUE(extractAll(package_ / "model.zip", out / "model.zip", kPhrase));
  ASSERT_TRUE(extractAll(package_ / "plist_data.zip", out / "plist_data.zip", kPhrase));
  for (const Expect& e : archives) {
    const fs::path archive = fs::exists(package_ / e.archive) ? package_ / e.archive : out / e.archive;
    ZipReader reader;
    ASSERT_EQ(reader.open(archive.string()), DUNZIP_OK) << e.archive;
    ZipEntry entry;
    for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) {
      if (entry.name.back() == '/' || entry.size == 0) continue;
      EXPECT_EQ(entry.isEncrypted(), e.phrase != nullptr) << e.archive << " " << entry.name;
      EXPECT_EQ(entry.method, 8) << e.archive << " " << entry.name;
    }
    const fs::path tree = dir_.path() / "trees" / e.archive;
    ASSERT_TRUE(extractAll(archive, tree, e.phrase)) << e.archive;
    EXPECT_TRUE(sameTree(tree, staging_ / e.folder)) << e.archive;
  }
  // install.zip: its own files and folder, and the nested archives.
  EXPECT_EQ(treeOf(out / "install.zip"),
            (std::set<std::string>{"Inetwh16.dll/", "Inetwh16.dll/part1.bin", "KVRHELP.ZIP",
                                   "MQENV.INI", "QEL.MDB", "cfgapp.zip", "cfgapp_inst.dat",
                                   "help.zip", "plist.zip", "plstadmn.zip", "soa.txt",
                                   "tesmarq.zip"}));
  EXPECT_EQ(readAll(out / "install.zip/QEL.MDB"), readAll(staging_ / "install/QEL.MDB"));

  Outcome checked = check(package_);
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_FALSE(hasLine(checked.out, "FAIL")) << checked.out;
  EXPECT_TRUE(hasLine(checked.out, "check: the package is complete and sound")) << checked.out;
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
  checked = check(package_);
  EXPECT_EQ(checked.code, 0) << checked.out;
  EXPECT_TRUE(hasLine(checked.out, "note  readme.txt: not read by the installer")) << checked.out;
  EXPECT_TRUE(hasLine(checked.out, "note  qeldownload.exe: the installer runs this price-list "
                                   "loader on a machine whose HomeDir\\bin has none"))
      << checked.out;
}

TEST_F(QelPack, ThePassPhraseComesFromStandardInputOnly) {
  const fs::path package = dir_.path() / "p";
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
    EXPECT_FALSE(fs::exists(package)) << c.label;
  }
}

struct Refusal {
  const char* label;
  std::function<void(const fs::path& staging, const fs::path& package)> change;
  const char* says;
};

TEST_F(QelPack, BuildRefusesWhatTheInstallerWouldNotTakeAndWritesNothing) {
  const Refusal refusals[] = {
      {"missing archive", [](const fs::path& s, const fs::path&) { fs::remove_all(s / "sbwizsrv"); },
       "STAGING/sbwizsrv: is missing: the package must carry sbwizsrv.zip"},
      {"missing nested archive", [](const fs::path& s, const fs::path&) { fs::remove_all(s / "install/help"); },
       "STAGING/install/help: is missing: install.zip must carry help.zip"},
      {"unknown name in install", [](const fs::path& s, const fs::path&) { writeAll(s / "install/notes.txt", "x"); },
       "STAGING/install/notes.txt: no row of the install-files step takes this name"},
      {"unknown folder in STAGING", [](const fs::path& s, const fs::path&) { writeAll(s / "instal/x", "x"); },
       "STAGING/instal: is not a package archive's folder"},
      {"manifest names nothing", [](const fs::path& s, const fs::path&) {
         writeAll(s / "manifest.ini", "[install]\nqelframework.dll = 1\n"); },
       "manifest.ini line 2: qelframework.dll names nothing in STAGING/install"},
      {"manifest names what records nothing", [](const fs::path& s, const fs::path&) {
         writeAll(s / "manifest.ini", "[install]\ncfgapp_inst.dat = 1\n"); },
       "cfgapp_inst.dat is in STAGING/install, but the installer keeps no record of it"},
      {"two values under one letter", [](const fs::path& s, const fs::path&) {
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
      {"link to a folder", [](const fs::path& s, const fs::path&) { fs::create_directory_symlink(s / "lib", s / "support/lib"); },
       "STAGING/support/lib: is a link to a folder"},
      {"package folder not empty", [](const fs::path&, const fs::path& p) { writeAll(p / "old.zip", "x"); },
       "is not empty"},
  };
  for (const Refusal& r : refusals) {
    ScratchDir scratch;
    const fs::path staging = scratch.path() / "staging";
    const fs::path package = scratch.path() / "package";
    makeStaging(staging);
    r.change(staging, package);
    const std::set<std::string> before = treeOf(package);
    Outcome o = runQelPack("build --programs " + quoted(programs_.string()) + " " +
                               quoted(staging.string()) + " " + quoted(package.string()),
                           std::string(kPhrase) + "\n", scratch.path());
    EXPECT_EQ(o.code, 1) << r.label << "\n" << o.out;
    EXPECT_NE(o.out.find(r.says), std::string::npos) << r.label << "\n" << o.out;
    EXPECT_EQ(treeOf(package), before) << r.label;
  }
}

struct Damage {
  const char* label;
  std::function<void(const fs::path& package)> change;
  const char* says;  // the beginning of the FAIL line
};

TEST_F(QelPack, CheckFailsWithALineThatNamesTheCause) {
  ASSERT_EQ(build(package_.string()).code, 0);
  const fs::path otherPackage = dir_.path() / "other";
  ASSERT_EQ(build(otherPackage.string(), "another phrase\n").code, 0);
  const std::string wrongSettings = readAll(otherPackage / "qel_inst.dat");

  const Damage damages[] = {
      {"missing archive", [](const fs::path& p) { fs::remove(p / "support.zip"); },
       "FAIL  support.zip: missing"},
      {"missing program", [](const fs::path& p) { fs::remove(p / "DZIP32.DLL"); },
       "FAIL  DZIP32.DLL: missing"},
      {"wrong pass phrase", [&](const fs::path& p) { writeAll(p / "qel_inst.dat", wrongSettings); },
       "FAIL  install.zip: wrong pass phrase: "},
      {"no settings", [](const fs::path& p) { fs::remove(p / "qel_inst.dat"); },
       "FAIL  qel_inst.dat: missing"},
      {"CRC error in a nested archive", [](const fs::path& p) {
         repack(p / "install.zip", kPhrase, [](const fs::path& t) { breakFirstCrc(t / "help.zip"); }); },
       "FAIL  install.zip/help.zip: cfgapp.cnt: CRC error"},
      {"unknown name in install.zip", [](const fs::path& p) {
         repack(p / "install.zip", kPhrase, [](const fs::path& t) { writeAll(t / "notes.txt", "x"); }); },
       "FAIL  install.zip: notes.txt: no row of the install-files step takes this name"},
      {"nested archive missing", [](const fs::path& p) {
         repack(p / "install.zip", kPhrase, [](const fs::path& t) { fs::remove(t / "tesmarq.zip"); }); },
       "FAIL  install.zip: tesmarq.zip missing"},
      {"model archive of no model folder", [](const fs::path& p) {
         repack(p / "model.zip", kPhrase, [](const fs::path& t) { writeAll(t / "NOTES.TXT", "x"); }); },
       "FAIL  model.zip: NOTES.TXT: matches no model folder"},
      {"tag line for nothing", [](const fs::path& p) {
         writeAll(p / "package.tag", readAll(p / "package.tag") + "I|qelframework.dll=5.2.0\r\n"); },
       "FAIL  package.tag line 16: I|qelframework.dll=5.2.0: names no item in the package"},
      {"truncated archive", [](const fs::path& p) { fs::resize_file(p / "lib.zip", 40); },
       "FAIL  lib.zip: is no zip archive"},
      {"folder in a runtime archive", [](const fs::path& p) {
         repack(p / "lib.zip", kPhrase, [](const fs::path& t) { writeAll(t / "sub" / "new.txt", "x"); }); },
       "FAIL  lib.zip: sub: a folder; the runtime component step copies files only: its copy "
       "fails, the folder in place is left as it is, and the run ends with exit code 2"},
  };
  for (const Damage& d : damages) {
    const fs::path copy = dir_.path() / "damaged";
    fs::remove_all(copy);
    fs::copy(package_, copy, fs::copy_options::recursive);
    d.change(copy);
    Outcome o = check(copy);
    EXPECT_EQ(o.code, 1) << d.label << "\n" << o.out;
    EXPECT_TRUE(hasLine(o.out, d.says)) << d.label << "\n" << o.out;
    EXPECT_TRUE(hasLine(o.out, "check: ")) << d.label;
  }
}

TEST(PackManifest, ParsesLinesAndRefusesWhatPackageTagCannotCarry) {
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
  const std::vector<PackageItem> items = {
      {"install", "cfgapp.zip", "cfgapp", 'I'},
      {"scfrmsvr", "x.dll", "", 'Y'},
      {"sbwizsrv", "X.DLL", "", 'Y'},
  };
  EXPECT_EQ(PlanTagLines(lines, items, &errors), (std::vector<std::string>{"I|cfgapp.zip=1", "Y|x.dll=3.2"}));
  ASSERT_EQ(errors.size(), 1u);  // cfgapp and cfgapp.zip are one item
  EXPECT_NE(errors[0].find("line 7: cfgapp.zip has a line already (line 6)"), std::string::npos) << errors[0];
}

TEST(PackageLayout, ModelFolderAsTheInstallerFindsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"QRS.ZIP", "QRS"},  {"qrs.zip", "QRS"}, {"QRS2.ZIP", "QRS"}, {"QRS.ZIP.OLD", "QRS"},
      {"QRS0.ZIP", ""},    {"QRS12.ZIP", ""},  {"QRS", ""},         {".ZIP", ""},
      {"GARNET_HD9.zip", "GARNET_HD"},
  };
  for (const auto& [name, folder] : cases) EXPECT_EQ(ModelFolderForArchive(name), folder) << name;
}

}  // namespace
