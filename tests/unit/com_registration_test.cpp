// COM self-registration against Wine's real regsvr32 and type-library
// functions: fixture servers that log each call, a failing server, the widl
// type library, and a program's own switch through the registration stand-in.
#include "register/com_registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/deploy_support.h"
#include "tests/support/registration_support.h"
#include "tests/support/test_env.h"

namespace rf = registration_fixture;

namespace {

const char kRoot[] = "C:\\Com Registration Test";
// The blanks in the folder name would split any path that reaches a tool unquoted.
const char kFolder[] = "C:\\Com Registration Test\\with blanks";

// Registrations are real registry entries that outlive a test, so they are cleared both before and
// after it.
class ComRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemovePath(kRoot);
    rf::ResetRegistrations();
    MakeFolders(kFolder);
  }
  void TearDown() override {
    rf::ResetRegistrations();
    RemovePath(kRoot);
  }
  // A fixture file copied into the folder with blanks under `name`.
  static std::string Place(const std::string& fixture, const std::string& name) {
    const std::string path = std::string(kFolder) + "\\" + name;
    CopyFileA(fixture.c_str(), path.c_str(), FALSE);
    return path;
  }
  // The log lies beside the test folder and not in it, so removing the folder does not touch it.
  RegistrationLog log_{std::string(kRoot) + ".log"};
};

TEST_F(ComRegistrationTest, ServersUnderDllAndOcxNamesRegisterAndUnregisterThroughTheWholePath) {
  struct Case {
    const char* fixture;
    const char* name;
    const char* clsid;
  };
  for (const Case& c : {Case{"server_new.dll", "Backbone Server.dll", rf::kServerClsid},
                        Case{"control_new.dll", "Engine Control.ocx", rf::kControlClsid}}) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    const std::string path = Place(rf::Path(c.fixture), c.name);
    EXPECT_TRUE(RegisterServer(path));
    // The registry must name the complete path, blanks included.
    EXPECT_EQ(rf::ServerPath(c.clsid), path);
    EXPECT_TRUE(UnregisterServer(path));
    EXPECT_EQ(rf::ServerPath(c.clsid), "<no key>");
    // Each server logs the state of its key at the moment of the call: absent when registering,
    // present when unregistering. This also shows that each entry point ran exactly once.
    EXPECT_EQ(log_.Lines(), (std::vector<std::string>{
                                "DllRegisterServer new " + path + " key:absent",
                                "DllUnregisterServer new " + path + " key:present"}));
  }
}

TEST_F(ComRegistrationTest, FailedOrImpossibleRegistrationsAreNotReportedAsDone) {
  const std::string failing = Place(rf::Path("failing.dll"), "Failing.dll");
  // A type library under a .dll name: the file exists but cannot be loaded as a server.
  const std::string plain = Place(rf::Path("sbengine.tlb"), "not a server.dll");
  const std::string missing = std::string(kFolder) + "\\missing.dll";
  EXPECT_FALSE(RegisterServer(failing));
  EXPECT_EQ(rf::ServerPath(rf::kFailingClsid), "<no key>");
  // The log line proves that the server was loaded and called, so the false result comes from its
  // own failure and not from a path that was never reached.
  EXPECT_EQ(log_.Lines(),
            std::vector<std::string>{"DllRegisterServer new " + failing + " key:absent"});
  for (const std::string& path : {plain, missing}) {
    EXPECT_FALSE(RegisterServer(path)) << path;
    EXPECT_FALSE(UnregisterServer(path)) << path;
  }
}

TEST_F(ComRegistrationTest, TypeLibraryIsRegisteredRemovedAndASecondRemovalFails) {
  const std::string path = Place(rf::Path("sbengine.tlb"), "sbengine.tlb");
  // Results are collected while the output is captured and compared after Stop. Only the
  // registration prints a line; neither the removal nor the failed second removal adds one.
  StdoutCapture out;
  EXPECT_TRUE(RegisterTypeLibrary(path));
  const std::string registered = rf::TypeLibPath();
  EXPECT_TRUE(UnregisterTypeLibrary(path));
  const std::vector<std::string> afterRemoval = rf::TypeLibVersions();
  EXPECT_FALSE(UnregisterTypeLibrary(path));
  EXPECT_EQ(out.Stop(), "Register file: " + path + "\n");
  EXPECT_EQ(registered, path);
  EXPECT_TRUE(afterRemoval.empty());
}

TEST_F(ComRegistrationTest, TypeLibraryThatCannotBeLoadedGivesTheErrorLineOfEachOperation) {
  const std::string missing = std::string(kFolder) + "\\missing.tlb";
  // A server under a .tlb name: here the file is present, unlike the missing one, and loading it
  // as a type library must still fail.
  const std::string server = Place(rf::Path("server_new.dll"), "no library.tlb");
  // Too long for the call's buffer: refused whole, never cut to a shorter path.
  const std::string longPath = std::string(kFolder) + "\\" + std::string(240, 'x') + ".tlb";
  // The long path has 36 characters of folder, a backslash, 240 of name and 4 of extension, 281 in
  // all, which is more than the 259 that fit.
  for (const std::string& path : {missing, server, longPath}) {
    StdoutCapture out;
    EXPECT_FALSE(RegisterTypeLibrary(path));
    EXPECT_FALSE(UnregisterTypeLibrary(path));
    EXPECT_EQ(out.Stop(), "ERROR: Cannot register file - " + path + "\n" +
                              "ERROR: Cannot Unregister file - " + path + "\n");
  }
}

TEST(WidePathForTypeLibrary, TakesWhatFitsTheBufferWithItsTerminatorAndNothingElse) {
  struct Case {
    size_t length;
    bool fits;
  };
  // The buffer holds 260 characters including the terminator, so 259 is the longest path that fits
  // and 260 is the first refused. An empty path is refused too.
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{259, true}, Case{260, false},
                        Case{400, false}}) {
    std::wstring wide = L"untouched";
    EXPECT_EQ(WidePathForTypeLibrary(std::string(c.length, 'a'), &wide), c.fits) << c.length;
    // On refusal the output string keeps its former content.
    EXPECT_EQ(wide, c.fits ? std::wstring(c.length, L'a') : std::wstring(L"untouched"));
  }
}

TEST_F(ComRegistrationTest, ProgramSwitchCountsOnlyWhenItEndsWithinItsBoundWithExitCodeZero) {
  const std::string program = Place(rf::Standin("engsrv.exe"), "engsrv.exe");
  const std::string head = "engsrv.exe: \"" + program + "\" ";
  EXPECT_TRUE(RunServerSwitch(program, "/regserver"));
  // The second line shows that the switch arrived as a single argument.
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{head + "/regserver", "  arg: /regserver"}));

  log_.Clear();
  {
    ScopedEnvironment failing("QEL_STANDIN_EXIT", "engsrv.exe=3");
    EXPECT_FALSE(RunServerSwitch(program, "/unreg"));
  }
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{head + "/unreg", "  arg: /unreg"}));

  // Still running at its bound: not done, and ended there, so it never gets to
  // the end of its sleep.
  log_.Clear();
  {
    ScopedEnvironment slow("QEL_STANDIN_SLOW", "engsrv.exe");
    ScopedEnvironment slowMs("QEL_STANDIN_SLOW_MS", "1500");
    EXPECT_FALSE(RunServerSwitch(program, "-unregserver", 500));
  }
  // Waits longer than the whole sleep. A program that was still alive would have logged its end by
  // then, so an unchanged log shows that it was ended.
  Sleep(2000);
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{head + "-unregserver", "  arg: -unregserver"}));

  EXPECT_FALSE(RunServerSwitch(std::string(kFolder) + "\\missing.exe", "/regserver"));
}

}  // namespace
