// The price-list load called in-process with the stand-in loader started for
// real: the template copy, the prepared copies, the loader of HomeDir\bin before
// the one the search order finds, the command lines as the loader
// receives them (a work folder with blanks), the order npl before apl, and the
// copies and starts that fail.
#include "deploy/price_list_load.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/unpack_steps.h"
#include "env/app_settings.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/scoped_handles.h"
#include "tests/support/archive_support.h"
#include "tests/support/deploy_support.h"
#include "tests/support/held_file.h"
#include "tests/support/run_output.h"
#include "tests/support/run_texts.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"
#include "trace/run_failures.h"

namespace {

// The folder names carry blanks on purpose: an unquoted path to nplfull.zip in the work folder
// would reach the loader as five arguments, C:\Price, List, Test\work, dir\price and
// lists\nplfull.zip. The constants below repeat this root, and SetUp creates their folders by
// relative name, so a change here has to be made in all of them.
const char kRoot[] = "C:\\Price List Test";
const char kHome[] = "C:\\Price List Test\\Qel Home";
const char kWork[] = "C:\\Price List Test\\work dir\\price lists";
const char kPackage[] = "C:\\Price List Test\\package";
const char kLoaderDir[] = "C:\\Price List Test\\loader";
const char kLog[] = "C:\\Price List Test\\loader runs.log";

class PriceListLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        installation_.Make({"work dir\\price lists", "Qel Home\\bin", "package", "loader"}));
    // Trace() reads qel_inst.trc from kPackage, so the global has to point there before a test
    // calls Run().
    PackageDir = kPackage;
    // The application's own loader in its bin folder, and another in the
    // current folder, which is only the fall-back.
    PlaceLoader(std::string(kHome) + "\\bin");
    PlaceLoader(kLoaderDir);
    PriceListWorkDir = kWork;
    // The loader is found in the current folder.
    SetCurrentDirectoryA(kLoaderDir);
    home_ = GetHomeDir();
    ASSERT_FALSE(home_.empty());
  }
  // ASSERT_TRUE needs a function returning void, and it leaves only this helper: after a failed
  // copy the caller goes on, with the test already marked as failed.
  static void PlaceLoader(const std::string& folder) {
    ASSERT_TRUE(CopyFileA((FixtureDir() + "\\standins\\qeldownload.exe").c_str(),
                          (folder + "\\qeldownload.exe").c_str(), FALSE));
  }
  static std::string Src(const std::string& name) { return std::string(kWork) + "\\" + name; }
  static void AddList(const std::string& name) {
    std::string fixture = FixtureDir() + "\\components\\" + name;
    ASSERT_TRUE(CopyFileA(fixture.c_str(), Src(name).c_str(), FALSE)) << fixture;
  }
  static std::vector<std::string> Trace() {
    return SplitTraceEntries(ReadFileBytes(std::string(kPackage) + "\\qel_inst.trc"));
  }
  // Captures standard output just for the duration of the load. Trace and loader log are files,
  // which the tests read after this returns.
  static std::string Run() {
    StdoutCapture out;
    LoadPriceLists();
    return out.Stop();
  }
  static std::vector<std::string> LogLines() { return SplitLines(ReadFileBytes(kLog)); }
  // The block the stand-in writes for one run of the loader in `loaderDir`
  // (empty: the one in HomeDir\bin).
  static std::vector<std::string> Block(const std::string& commandLine,
                                        const std::vector<std::string>& args,
                                        const std::string& file,
                                        const std::string& loaderDir = std::string()) {
    // kLoaderDir is handed over whichever loader ran, because it is the folder SetUp makes
    // current.
    return scenario::LoaderRun(loaderDir.empty() ? std::string(kHome) + "\\bin" : loaderDir,
                               commandLine, args, kLoaderDir, file);
  }
  // Members are destroyed in reverse order, so the environment variable is put back before the
  // installation goes. The variable is set before the test body runs, hence before a loader
  // starts.
  ScopedInstallation installation_{kRoot};
  ScopedEnvironment standInLog_{"QEL_STANDIN_LOG", kLog};
  std::string home_;
};

// The fixtures' npl.zip and apl.zip each hold one text; the loader lists them.
TEST_F(PriceListLoadTest, BothListsAreLoadedNplFirstFromQuotedCopiesWithBlanks) {
  AddList("npl.zip");
  AddList("apl.zip");
  // plist.zip is copied as the template but not loaded, so it adds no block to the expected log.
  AddList("plist.zip");
  // A leftover read-only copy of an earlier run is replaced.
  WriteFileBytes(Src("nplfull.zip"), "stale copy");
  // CopyFile fails with access denied on a read-only target, so the load has to clear the
  // attribute before it can replace the old copy.
  SetFileAttributesA(Src("nplfull.zip").c_str(), FILE_ATTRIBUTE_READONLY);

  const std::string out = Run();

  const std::string npl = Src("nplfull.zip");
  const std::string apl = Src("aplfull.zip");
  // The path is quoted in the command line but bare in the argument list of the block, which shows
  // that it arrived as one argument. The loader's name has no folder, although the one in
  // HomeDir\bin is run.
  const std::string nplLine = "qeldownload.exe -I \"" + npl + "\"";
  const std::string aplLine = "qeldownload.exe -I -Y \"" + apl + "\"";
  std::vector<std::string> expectedLog = Block(nplLine, {"-I", npl}, "zip npl_prices.txt");
  // Appending the apl block after the npl one makes the comparison check the order of the runs as
  // well as their content.
  for (const std::string& line : Block(aplLine, {"-I", "-Y", apl}, "zip apl_prices.txt")) {
    expectedLog.push_back(line);
  }
  EXPECT_EQ(LogLines(), expectedLog);
  EXPECT_EQ(out, std::string("Processing plist files.\n") + kPriceListStart + "\n" +
                     kPriceListEnd + "\n" + kPriceListStart + "\n" + kPriceListEnd + "\n");
  // START and END are console lines only.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"After system call " + nplLine,
                                               "After system call " + aplLine}));
  EXPECT_EQ(ReadFileBytes(npl), ReadFileBytes(Src("npl.zip")));
  // The template, with both of its folders created.
  EXPECT_EQ(ReadFileBytes(home_ + "\\data\\Ref\\template\\plist.zip"), ReadFileBytes(Src("plist.zip")));
  EXPECT_TRUE(RunFailures().empty());
}

TEST_F(PriceListLoadTest, MissingListsAreNamedAndNoLoaderIsStarted) {
  // The second pass has an empty work folder name. The path in the trace is then empty too, not
  // "\npl.zip".
  for (const std::string& workDir : {std::string(kWork), std::string()}) {
    SCOPED_TRACE(workDir);
    // Without this the second pass would also find the entries of the first.
    RemovePath(std::string(kPackage) + "\\qel_inst.trc");
    PriceListWorkDir = workDir;
    EXPECT_EQ(Run(), "Processing plist files.\nNo npl.zip file found!\nNo apl.zip file found!\n");
    const std::string npl = workDir.empty() ? "" : Src("npl.zip");
    const std::string apl = workDir.empty() ? "" : Src("apl.zip");
    EXPECT_EQ(Trace(), (std::vector<std::string>{"No npl.zip file found: " + npl,
                                                 "No apl.zip file found: " + apl}));
  }
  EXPECT_FALSE(FileExists(kLog));
  // A missing plist.zip goes unreported, and no template folder is created for it.
  EXPECT_FALSE(FolderExists(home_ + "\\data"));
  EXPECT_TRUE(RunFailures().empty());
}

TEST_F(PriceListLoadTest, ACopyThatCannotBeMadeStartsNoLoaderAndACopyThatCanStillLoads) {
  AddList("npl.zip");
  AddList("apl.zip");
  AddList("plist.zip");
  // The load normally creates these folders; here they must exist beforehand so that a template
  // can be put in and held open.
  MakeFolders(home_ + "\\data\\Ref\\template");
  WriteFileBytes(Src("nplfull.zip"), "held");
  // The open handle is what makes the copy onto nplfull.zip fail; it has to stay open until Run()
  // has returned.
  ScopedHandle heldCopy = HoldFile(Src("nplfull.zip"), GENERIC_READ | GENERIC_WRITE);
  const std::string templatePath = home_ + "\\data\\Ref\\template\\plist.zip";
  WriteFileBytes(templatePath, "earlier template");
  ScopedHandle heldTemplate = HoldFile(templatePath, GENERIC_READ | GENERIC_WRITE);
  ASSERT_TRUE(heldCopy.valid() && heldTemplate.valid());

  const std::string out = Run();
  heldCopy.reset();
  heldTemplate.reset();

  const std::string aplLine = "qeldownload.exe -I -Y \"" + Src("aplfull.zip") + "\"";
  // The single START and END pair belongs to apl. The failed npl copy shows up in the trace but
  // not on the console.
  EXPECT_EQ(out,
            std::string("Processing plist files.\n") + kPriceListStart + "\n" + kPriceListEnd + "\n");
  // The order of the entries is that of the steps: template, npl, apl. The failed template copy
  // does not stop the lists from being handled.
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "Could not copy " + Src("plist.zip") + " to " + templatePath,
                         "Could not copy " + Src("npl.zip") + " to " + Src("nplfull.zip"),
                         "After system call " + aplLine}));
  EXPECT_EQ(LogLines(), Block(aplLine, {"-I", "-Y", Src("aplfull.zip")}, "zip apl_prices.txt"));
  // The two failed copies count as failures; the third trace entry, the apl run, does not.
  EXPECT_EQ(RunFailures().size(), 2u);
}

TEST_F(PriceListLoadTest, WithoutTheApplicationsLoaderTheSystemsSearchOrderFindsOne) {
  AddList("apl.zip");
  // With this one gone the bare name is left to the system's search, which includes the current
  // folder, kLoaderDir.
  RemovePath(home_ + "\\bin\\qeldownload.exe");
  const std::string out = Run();
  const std::string aplLine = "qeldownload.exe -I -Y \"" + Src("aplfull.zip") + "\"";
  // The command line is the same as for the application's own loader; just the folder it ran from
  // differs.
  EXPECT_EQ(LogLines(), Block(aplLine, {"-I", "-Y", Src("aplfull.zip")}, "zip apl_prices.txt",
                              kLoaderDir));
  EXPECT_EQ(out, std::string("Processing plist files.\nNo npl.zip file found!\n") +
                     kPriceListStart + "\n" + kPriceListEnd + "\n");
  EXPECT_EQ(Trace(), (std::vector<std::string>{"No npl.zip file found: " + Src("npl.zip"),
                                               "After system call " + aplLine}));
  EXPECT_TRUE(RunFailures().empty());
}

TEST_F(PriceListLoadTest, ALoaderThatIsNowhereIsTracedAsNotStarted) {
  AddList("apl.zip");
  RemovePath(home_ + "\\bin\\qeldownload.exe");
  // The root holds no loader, so the current folder no longer offers one either.
  SetCurrentDirectoryA(kRoot);
  const std::string out = Run();
  const std::string aplLine = "qeldownload.exe -I -Y \"" + Src("aplfull.zip") + "\"";
  // START and END are printed even though the loader could not be started.
  EXPECT_EQ(out, std::string("Processing plist files.\nNo npl.zip file found!\n") +
                     kPriceListStart + "\n" + kPriceListEnd + "\n");
  // The entry for the missing npl.zip comes first, so just the last one is compared.
  EXPECT_EQ(Trace().back(), "Could not start " + aplLine);
  EXPECT_EQ(RunFailures(), std::vector<std::string>{"could not start " + aplLine});
}

}  // namespace
