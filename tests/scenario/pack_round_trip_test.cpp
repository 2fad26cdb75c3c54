// The package round trip: qel_pack.exe builds a package from a staging tree
// with content for every archive and every copying row of the install-files
// step, qel_pack.exe check passes it, and the real qel_inst.exe deploys every
// staged file byte-identical to where qel_pack says it goes; a patch package
// that carries part of the archives goes the same way, and the trace texts
// that check quotes for what it leaves out are the run's; a package of
// programs signed with Authenticode runs as any other.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/command_line.h"
#include "framework/file_digest.h"
#include "framework/scoped_handles.h"
#include "tests/support/deploy_support.h"
#include "tests/support/file_checks.h"
#include "tests/support/qel_pack_tool.h"
#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"
#include "tools/pkgbuild/package_layout.h"
#include "tools/pkgbuild/program_image.h"

namespace sc = scenario;

namespace {

const char kStaging[] = "C:\\Pack Staging";
const char kSignedPrograms[] = "C:\\Signed Programs";
// Where the round trip's registry files write (HKEY_LOCAL_MACHINE).
const char kRoundTripKey[] = "Software\\QelConfigurator\\RoundTrip";
const char kPhrase[] = "round trip phrase";

// Bytes that tell files apart and carry what text-mode copies would change.
std::string Content(const std::string& name) {
  std::string bytes = "content of " + name + "\r\n\n\x1a";
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>((i * 37 + name.size()) & 0xff);
  return bytes;
}

struct Staged {
  std::string relative;     // below the staging folder
  std::string destination;  // where the installer puts it
  std::string bytes;
};

class PackRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    sc::Reset();
    deploy_fixture::ResetMachineState();
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Trilogy");
    RemovePath(kStaging);
    RemovePath(kSignedPrograms);
  }

  // Stages a file and notes where it must arrive.
  // The COM servers that the install-files step registers are real ones, so
  // that their registration succeeds; the registry files are real ones that
  // regedit merges, each writing its own name below kRoundTripKey.
  void Stage(const std::string& relative, const std::string& destination) {
    const std::string path = std::string(kStaging) + "\\" + relative;
    MakeFolders(path.substr(0, path.rfind('\\')));
    const std::string name = relative.substr(relative.rfind('\\') + 1);
    const bool regFile = name.size() > 4 && name.compare(name.size() - 4, 4, ".reg") == 0;
    const std::string bytes = name == "kvrprcimpexp.dll" || name == "tqconfig.dll"
                                  ? ReadFileBytes(deploy_fixture::Path(name))
                              : regFile ? std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\") + kRoundTripKey +
                                              "]\r\n\"" + name + "\"=\"merged\"\r\n"
                                        : Content(relative);
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    staged_.push_back({relative, destination, bytes});
  }

  // "HomeDir\bin\x", "<Windows>\System32\x", "<Trilogy Lib>\x" as real paths.
  static std::string Resolve(const std::string& place) {
    const struct { const char* head; std::string folder; } heads[] = {
        {"HomeDir\\", std::string(sc::kHomeLong) + "\\"},
        {"<Windows>\\", WindowsDir() + "\\"},
        {"<Trilogy Lib>\\", "C:\\Trilogy\\Lib\\"},
        {"<Trilogy EngSvr>\\", "C:\\Trilogy\\engsvr\\"},
        {"<Trilogy SCBackbone>\\", "C:\\Trilogy\\SCBackbone\\"},
        {"<Trilogy SCDiagramServer>\\", "C:\\Trilogy\\SCDiagramServer\\"},
        {"<Trilogy SCFormServer>\\", "C:\\Trilogy\\SCFormServer\\"},
        {"<Trilogy DUDudazuDod>\\", "C:\\Trilogy\\dududazudod\\"},
    };
    for (const auto& head : heads) {
      if (place.compare(0, strlen(head.head), head.head) == 0) {
        return head.folder + place.substr(strlen(head.head));
      }
    }
    return "<unresolved " + place + ">";
  }
  static std::string WindowsDir() {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return folder;
  }

  std::vector<Staged> staged_;
};

TEST_F(PackRoundTrip, BuildCheckAndInstallDeployEveryFileByteIdentical) {
  sc::LayOutMainInstallation();
  // One file for every row that copies (a folder for one of them); the price
  // list template under its own row.
  for (const InstallRow& row : kInstallRows) {
    const std::string name = row.name;
    if (!InstallRowCopies(row) || name == "inetwh16.dll") continue;
    Stage("install\\" + name, InstallRowDestination(row, name));
  }
  const InstallRow* folderRow = FindInstallRow("inetwh16.dll");
  ASSERT_NE(folderRow, nullptr);
  Stage("install\\Inetwh16.dll\\part1.bin", InstallRowDestination(*folderRow, "Inetwh16.dll") + "\\part1.bin");
  Stage("install\\Inetwh16.dll\\deep\\part2.bin",
        InstallRowDestination(*folderRow, "Inetwh16.dll") + "\\deep\\part2.bin");
  Stage("install\\cfgapp\\cfgapp.exe", "HomeDir\\bin\\cfgapp.exe");
  Stage("install\\plstadmn\\plstadmn.exe", "HomeDir\\bin\\plstadmn.exe");
  Stage("install\\tesmarq\\tesmarq.bmp", "HomeDir\\bin\\tesmarq.bmp");
  Stage("install\\help\\cfgapp.hlp", "HomeDir\\bin\\cfgapp.hlp");
  Stage("install\\help\\cfgapp.cnt", "HomeDir\\bin\\cfgapp.cnt");
  Stage("install\\KVRHELP\\kvrhelp.chm", "HomeDir\\bin\\kvrhelp.chm");
  Stage("install\\KVRHELP\\pages\\intro.htm", "HomeDir\\bin\\pages\\intro.htm");
  Stage("qel_data\\qeldata.txt", "HomeDir\\bin\\qeldata.txt");
  Stage("qel_data\\forms\\order.frm", "HomeDir\\bin\\forms\\order.frm");
  // A name beyond ASCII, in the ANSI code page (1252 here, the package's default):
  // the installer writes it under that very name.
  Stage("qel_data\\Gr\xF6\xDF" "e.dat", "HomeDir\\bin\\Gr\xF6\xDF" "e.dat");
  for (const char* model : {"QRS", "QRS2", "PX"}) {
    const std::string folder = ModelFolderForArchive(std::string(model) + ".ZIP");
    Stage(std::string("model\\") + model + "\\" + model + ".mdl",
          "HomeDir\\config\\" + folder + "\\" + model + ".mdl");
  }
  Stage("model\\PX\\parts\\px.prt", "HomeDir\\config\\PX\\parts\\px.prt");
  Stage("support\\scsupport.dll", "<Trilogy Lib>\\scsupport.dll");
  for (const PackageArchive& archive : kPackageArchives) {
    if (archive.role != ArchiveRole::kRuntime) continue;
    const std::string name = std::string(archive.stagingName) + "_settings.ini";
    Stage(std::string(archive.stagingName) + "\\" + name, std::string(archive.destination) + "\\" + name);
  }
  // The price lists go to the loader stand-in, which names their members.
  Stage("plist_data\\npl\\npl.txt", "");
  Stage("plist_data\\apl\\apl.txt", "");
  ASSERT_TRUE(WriteFileBytes(std::string(kStaging) + "\\manifest.ini",
                             "[install]\r\n*=5.2.0\r\n[qel_data]\r\n*=5.3\r\n[model]\r\n*=6.1\r\n"
                             "QRS2=6.2\r\n[support]\r\n*=3.1\r\n[lib]\r\n*=3.2\r\n"
                             "[package]\r\nname = Qel round trip\r\nversion = 5.2.0-rc1\r\n"));

  ToolRun built = RunQelPack("build " + QuoteCommandArg(kStaging) + " " +
                             QuoteCommandArg(sc::kPackageDir), std::string(kPhrase) + "\r\n");
  ASSERT_EQ(built.exitCode, 0u) << built.out;
  EXPECT_EQ(built.out.find(kPhrase), std::string::npos);
  ToolRun checked = RunQelPack("check " + QuoteCommandArg(sc::kPackageDir), "");
  ASSERT_EQ(checked.exitCode, 0u) << checked.out;
  EXPECT_NE(checked.out.find("check: the package is complete and sound"), std::string::npos);
  EXPECT_NE(checked.out.find("ok    package.sha256: "), std::string::npos) << checked.out;
  // The loader is none of the package's business: it is the application's own,
  // in its bin folder.
  ASSERT_TRUE(CopyFileA((FixtureDir() + "\\standins\\qeldownload.exe").c_str(),
                        sc::HomePath("bin\\qeldownload.exe").c_str(), FALSE));

  // The package's identity by content: the digest of its package.sha256, which
  // a clean run deletes.
  std::string packageId;
  ASSERT_EQ(Sha256OfFile(sc::PackagePath("package.sha256"), &packageId), DigestOutcome::kDone);
  const std::string result = std::string(kStaging) + " result.ini";
  sc::RunResult run = sc::RunCommandLine(
      QuoteCommandArg(sc::PackagePath("qel_inst.exe")) + " /result:" + QuoteCommandArg(result), "");

  EXPECT_EQ(run.exitCode, 0u) << run.out;
  // The manifest's [package] names the package in the result file.
  EXPECT_EQ(IniValue(result, "Result", "Package"), "Qel round trip");
  EXPECT_EQ(IniValue(result, "Result", "PackageVersion"), "5.2.0-rc1");
  EXPECT_EQ(IniValue(result, "Result", "PackageId"), packageId);
  EXPECT_FALSE(FileExists(sc::PackagePath("package.sha256")));
  DeleteFileA(result.c_str());
  for (const Staged& file : staged_) {
    if (file.destination.empty()) continue;
    EXPECT_TRUE(HasBytes(Resolve(file.destination), file.bytes)) << file.relative;
  }
  // Each registry file of install.zip was merged by regedit.
  for (const char* reg : {"npl.reg", "apl.reg", "ZQWebServiceClient.reg", "actsafe.reg"}) {
    EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kRoundTripKey, reg), "merged") << reg;
  }
  const std::string loaderLog = ReadFileBytes(sc::HomePath("bin\\qeldownload.log"));
  EXPECT_NE(loaderLog.find("file: zip npl.txt"), std::string::npos) << loaderLog;
  EXPECT_NE(loaderLog.find("file: zip apl.txt"), std::string::npos) << loaderLog;
  // The tag lines from the manifest reached the bookkeeping, one per category.
  const struct { const char* section; const char* item; const char* value; } records[] = {
      {"I_Data", "cfgapp.zip", "5.2.0-"},   {"P_Data", "plist.zip", "5.2.0"},
      {"D_Data", "forms", "5.3-"},          {"C_Data", "QRS2.ZIP", "6.2"},
      {"C_Data", "PX.ZIP", "6.1"},          {"S_Data", "scsupport.dll", "3.1"},
      {"V_Data", "lib_settings.ini", "3.2-"},
  };
  for (const auto& record : records) {
    const std::string value =
        RegGetString(HKEY_LOCAL_MACHINE, std::string(kModelSvr) + record.section, record.item);
    EXPECT_EQ(value.substr(0, strlen(record.value)), record.value) << record.item;
  }
  // A clean run deletes the package's archives, and the list of what build
  // wrote with them: a second run of the folder finds what an earlier build
  // left, goes on without the archives and ends as before.
  for (const std::string& archive : sc::PackageArchiveNames()) {
    EXPECT_FALSE(FileExists(sc::PackagePath(archive))) << archive;
  }
  EXPECT_FALSE(FileExists(sc::PackagePath("package.sha256")));
  sc::RunResult again = sc::Run();
  EXPECT_EQ(again.exitCode, 0u) << again.out << again.err;
  EXPECT_TRUE(sc::TraceHas("End Trace"));
}

// A patch package as a release engineer makes it: a new QEL.MDB and
// cfgapp.exe in install.zip, one runtime archive, nothing else. build leaves
// the rest out, check passes it with notes, and the run ends with exit 0,
// deploys what the package carries and leaves everything else as it was.
TEST_F(PackRoundTrip, APatchPackageDeploysWhatItCarriesAndLeavesTheRestAsItWas) {
  sc::LayOutMainInstallation();
  const std::string bin = std::string(sc::kHomeLong) + "\\bin\\";
  ASSERT_TRUE(WriteFileBytes(bin + "plstadmn.exe", "MZ the price-list administration of before"));
  Stage("install\\QEL.MDB", "HomeDir\\bin\\QEL.MDB");
  Stage("install\\cfgapp\\cfgapp.exe", "HomeDir\\bin\\cfgapp.exe");
  MakeFolders(std::string(kStaging) + "\\install\\plstadmn");  // empty: left out
  Stage("lib\\lib_settings.ini", "<Trilogy Lib>\\lib_settings.ini");
  ASSERT_TRUE(WriteFileBytes(std::string(kStaging) + "\\manifest.ini",
                             "[install]\r\n*=5.2.1\r\n[lib]\r\n*=3.2\r\n"));

  ToolRun built = RunQelPack("build " + QuoteCommandArg(kStaging) + " " +
                             QuoteCommandArg(sc::kPackageDir), std::string(kPhrase) + "\r\n");
  ASSERT_EQ(built.exitCode, 0u) << built.out;
  for (const char* line : {"install.zip/plstadmn.zip (STAGING/install/plstadmn is empty)",
                           "install.zip/help.zip (no folder STAGING/install/help)",
                           "model.zip (no folder STAGING/model)"}) {
    EXPECT_NE(built.out.find(line), std::string::npos) << line << "\n" << built.out;
  }
  ToolRun checked = RunQelPack("check " + QuoteCommandArg(sc::kPackageDir), "");
  ASSERT_EQ(checked.exitCode, 0u) << checked.out;
  EXPECT_EQ(checked.out.find("FAIL"), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("check: the package is sound; it leaves out 13 archives"),
            std::string::npos) << checked.out;
  for (const char* archive : {"install.zip", "lib.zip"}) {
    EXPECT_TRUE(FileExists(sc::PackagePath(archive))) << archive;
  }

  sc::RunResult run = sc::Run();

  EXPECT_EQ(run.exitCode, 0u) << run.out;
  for (const Staged& file : staged_) {
    EXPECT_TRUE(HasBytes(Resolve(file.destination), Content(file.relative))) << file.relative;
  }
  EXPECT_TRUE(HasBytes(bin + "plstadmn.exe", "MZ the price-list administration of before"));
  // What check quotes for the archives left out is what the run traces.
  const std::string trace = sc::TraceBytes();
  const struct { std::string traced; std::string inCheck; } quotes[] = {
      {"Could not unzip pricing files. plist_data.zip file not found.",
       "'Could not unzip pricing files. plist_data.zip file not found.'"},
      {"KVRHELP.ZIP file not found!", "'KVRHELP.ZIP file not found!'"},
      {"Could not unzip: " + sc::PackagePath("qel_data.zip") + " to ",
       "'Could not unzip: PackageDir\\qel_data.zip to <work folder>'"},
      {"Could not unzip: " + sc::PackagePath("sbwizsrv.zip") + " to ",
       "'Could not unzip: PackageDir\\sbwizsrv.zip to <work folder>'"},
  };
  for (const auto& quote : quotes) {
    EXPECT_NE(trace.find(quote.traced), std::string::npos) << quote.traced << "\n" << trace;
    EXPECT_NE(checked.out.find(quote.inCheck), std::string::npos) << quote.inCheck;
  }
  // A nested archive left out: its line names the work folder of install.zip.
  const size_t nested = trace.find("\\plstadmn.zip to ");
  ASSERT_NE(nested, std::string::npos) << trace;
  const size_t lineStart = trace.rfind('\n', nested) + 1;
  EXPECT_EQ(trace.compare(lineStart, 17, "Could not unzip: "), 0) << trace.substr(lineStart, 200);
  EXPECT_NE(checked.out.find("'Could not unzip: <work folder>\\plstadmn.zip to <work folder>'"),
            std::string::npos) << checked.out;
  const std::string value =
      RegGetString(HKEY_LOCAL_MACHINE, std::string(kModelSvr) + "V_Data", "lib_settings.ini");
  EXPECT_EQ(value.substr(0, 4), "3.2-") << value;
  for (const std::string& archive : sc::PackageArchiveNames()) {
    EXPECT_FALSE(FileExists(sc::PackagePath(archive))) << archive;
  }
}

// The three programs signed with Authenticode (SHA-256) by osslsigncode on the
// build machine, with a throw-away certificate made by openssl there, as a
// release engineer signs them before qel_pack.exe builds (the Windows build of
// qel_pack signs nothing itself): qel_pack.exe build carries them, its check
// names their signer (it leaves verifying to signtool there), and the
// installer and its zip libraries load and run from the package as unsigned
// ones do.
TEST_F(PackRoundTrip, AnInstallerSignedWithAuthenticodeRunsFromItsPackage) {
  sc::LayOutMainInstallation();
  Stage("install\\QEL.MDB", "HomeDir\\bin\\QEL.MDB");
  Stage("install\\cfgapp\\cfgapp.exe", "HomeDir\\bin\\cfgapp.exe");
  ASSERT_TRUE(WriteFileBytes(std::string(kStaging) + "\\manifest.ini", "[install]\r\n*=5.2.1\r\n"));
  ASSERT_TRUE(MakeFolders(kSignedPrograms));
  std::string output;
  ASSERT_EQ(RunUnixScript("set -e\n"
                          "cd " + ShellQuote(UnixPath(kSignedPrograms)) + "\n"
                          "openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/O=Tesmarq Test/CN=Qel Test Signer' "
                          "-addext extendedKeyUsage=codeSigning -keyout signer.key -out signer.pem 2>/dev/null\n"
                          "for p in qel_inst.exe DUNZIP32.DLL DZIP32.DLL; do\n"
                          "  osslsigncode sign -certs signer.pem -key signer.key -h sha256 -in " +
                              ShellQuote(UnixPath(BinDir())) + "/$p -out $p\n"
                          "  osslsigncode verify -CAfile signer.pem -in $p\n"
                          "done\n"
                          "rm signer.key",
                          &output),
            0)
      << output;

  ToolRun built = RunQelPack("build --programs " + QuoteCommandArg(kSignedPrograms) + " " +
                                 QuoteCommandArg(kStaging) + " " + QuoteCommandArg(sc::kPackageDir),
                             std::string(kPhrase) + "\r\n");
  ASSERT_EQ(built.exitCode, 0u) << built.out;
  ToolRun checked = RunQelPack("check " + QuoteCommandArg(sc::kPackageDir), "");
  ASSERT_EQ(checked.exitCode, 0u) << checked.out;
  for (const char* program : {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL"}) {
    EXPECT_NE(checked.out.find(std::string("ok    ") + program + ": i386 "), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find(std::string("note  ") + program + ": signed by CN=Qel Test Signer, O=Tesmarq Test; "
                                                                  "qel_pack.exe does not verify signatures"),
              std::string::npos) << checked.out;
    ProgramImage image;
    std::string problem;
    ASSERT_TRUE(ReadProgramImage(ReadFileBytes(sc::PackagePath(program)), &image, &problem)) << problem;
    EXPECT_FALSE(image.signature.empty()) << program;
  }

  sc::RunResult run = sc::Run();

  EXPECT_EQ(run.exitCode, 0u) << run.out;
  for (const Staged& file : staged_) {
    EXPECT_TRUE(HasBytes(Resolve(file.destination), file.bytes)) << file.relative;
  }
  // The signed DUNZIP32.DLL did the unzipping.
  const std::string unzipped = "Unzip Successful: " + sc::PackagePath("install.zip") + " to ";
  bool found = false;
  for (const std::string& entry : sc::TraceEntries()) found = found || entry.compare(0, unzipped.size(), unzipped) == 0;
  EXPECT_TRUE(found) << sc::TraceBytes();
  EXPECT_TRUE(sc::TraceHas("End Trace"));
}

}  // namespace
