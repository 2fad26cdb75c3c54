// The registration queue and its pass: the order of the queue, the rule for
// each kind and name, and one pass over every kind against real regsvr32, the
// widl type library and the stand-ins.
#include "register/registration_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/package_paths.h"
#include "register/path_parts.h"
#include "tests/support/deploy_support.h"
#include "tests/support/registration_support.h"
#include "tests/support/scoped_installation.h"
#include "tests/support/test_env.h"
#include "trace/run_failures.h"

namespace rf = registration_fixture;

namespace {

// Ten paths go in and eight entries come out, because the second engsrv.exe and the second
// sbengine.tlb repeat a path byte for byte. Lib\ZEDadid.dll and lib\ZEDadid.dll both stay: Windows
// sees one file there, but the queue compares bytes. 'Z' (0x5A) sorts before 's' (0x73), so
// ZEDadid.dll precedes sbengine.tlb within Lib.
TEST(RegistrationQueue, OrderIsByteWiseSoUpperCaseFoldersComeFirstAndEachPathOnce) {
  RegistrationQueue queue;
  for (const char* path :
       {"C:\\Trilogy\\dududazudod\\DUDudazuDod.exe", "C:\\Trilogy\\engsvr\\engsrv.exe",
        "C:\\Trilogy\\SCFormServer\\Form.ocx", "C:\\Trilogy\\SCDiagramServer\\Diagram.ocx",
        "C:\\Trilogy\\SCBackbone\\Backbone.dll", "C:\\Trilogy\\Lib\\sbengine.tlb",
        "C:\\Trilogy\\Lib\\ZEDadid.dll", "C:\\Trilogy\\lib\\ZEDadid.dll",
        "C:\\Trilogy\\engsvr\\engsrv.exe", "C:\\Trilogy\\Lib\\sbengine.tlb"}) {
    QueueRegistration(queue, path);
  }
  // Copying the queue into a vector makes the comparison check the iteration order, which is the
  // order the pass follows.
  std::vector<std::pair<std::string, std::string>> entries(queue.begin(), queue.end());
  // Each entry pairs the full path with its extension, dot included.
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                         {"C:\\Trilogy\\Lib\\ZEDadid.dll", ".dll"},
                         {"C:\\Trilogy\\Lib\\sbengine.tlb", ".tlb"},
                         {"C:\\Trilogy\\SCBackbone\\Backbone.dll", ".dll"},
                         {"C:\\Trilogy\\SCDiagramServer\\Diagram.ocx", ".ocx"},
                         {"C:\\Trilogy\\SCFormServer\\Form.ocx", ".ocx"},
                         {"C:\\Trilogy\\dududazudod\\DUDudazuDod.exe", ".exe"},
                         {"C:\\Trilogy\\engsvr\\engsrv.exe", ".exe"},
                         {"C:\\Trilogy\\lib\\ZEDadid.dll", ".dll"}}));
}

// The extension picks the kind first, then certain DLL names override it. The whole file name has
// to match: x.ZEDadid.dll is an ordinary server, and ZEDadid.dll.bak is nothing at all because its
// extension is .bak.
TEST(RegistrationQueue, KindAndDllNameChooseTheRegistrationInAnyLetterCase) {
  using Q = QueuedRegistration;
  struct Case {
    const char* path;
    Q how;
  };
  const std::vector<Case> cases = {
      {"C:\\T\\Backbone.dll", Q::kServer},       {"C:\\T\\BACKBONE.DLL", Q::kServer},
      {"C:\\T\\ZEDadid.dll", Q::kAssembly},      {"C:\\T\\zedadid.DLL", Q::kAssembly},
      {"C:\\T\\ZAZAvid.dll", Q::kNone},          {"C:\\T\\zazavid.DLL", Q::kNone},
      {"C:\\T\\ModelObjects.dll", Q::kNone},     {"C:\\T\\MODELOBJECTS.dll", Q::kNone},
      {"C:\\T\\ZEDadid.dll.bak", Q::kNone},      {"C:\\T\\x.ZEDadid.dll", Q::kServer},
      {"C:\\T\\Engine.ocx", Q::kServer},         {"C:\\T\\ENGINE.OCX", Q::kServer},
      {"C:\\T\\sbengine.tlb", Q::kTypeLibrary},  {"C:\\T\\Other.TLB", Q::kTypeLibrary},
      {"C:\\T\\engsrv.exe", Q::kOwnSwitch},      {"C:\\T\\Setup.EXE", Q::kOwnSwitch},
      {"C:\\T\\readme.txt", Q::kNone},           {"C:\\T\\notes", Q::kNone},
  };
  // The path goes in together with its extension, so a name without a dot, such as notes, also has
  // to get through PathExtension and end as kNone.
  for (const Case& c : cases) {
    EXPECT_EQ(QueuedRegistrationFor(c.path, PathExtension(c.path)), c.how) << c.path;
  }
}

// Registrations are machine-wide state that outlives a test, hence the reset on both sides of each
// one. The folder names hold a blank, so a command line that failed to quote a path would show up
// in the log as split arguments.
class RegisterQueuedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rf::ResetRegistrations();
    ASSERT_TRUE(installation_.Make({"Trilogy Lib"}));
    // The last test reads the trace back from qel_inst.trc in this same folder.
    PackageDir = kRoot;
  }
  void TearDown() override { rf::ResetRegistrations(); }
  static std::string In(const std::string& name) { return std::string(kFolder) + "\\" + name; }
  // The fixture's name and the placed name are independent, which lets a test give a file contents
  // that do not fit its name. FALSE lets the copy replace a file already there.
  static std::string Place(const std::string& fixture, const std::string& name) {
    CopyFileA(fixture.c_str(), In(name).c_str(), FALSE);
    return In(name);
  }
  static constexpr const char* kRoot = "C:\\Queue Test";
  static constexpr const char* kFolder = "C:\\Queue Test\\Trilogy Lib";
  ScopedInstallation installation_{kRoot, ""};
  // The log lies beside the installation folder, not inside it.
  RegistrationLog log_{"C:\\Queue Test.log"};
};

TEST_F(RegisterQueuedFilesTest, EmptyQueueWritesNothing) {
  StdoutCapture out;
  RegisterQueuedFiles(RegistrationQueue());
  EXPECT_EQ(out.Stop(), "");
  EXPECT_TRUE(RunFailures().empty());
}

// Twelve distinct files cover each kind, three failures and four files to skip. A failure must not
// end the pass: DUDudazuDod.exe fails second, yet the files sorted after it are still handled.
TEST_F(RegisterQueuedFilesTest, EveryKindIsRegisteredOnceInQueueOrderAndFailuresAreReported) {
  ScopedAssemblyTool tool;
  RegistrationQueue queue;
  // Contents and names disagree on purpose. MODELOBJECTS.dll and zazavid.DLL are copies of a
  // working server, and notes and readme.txt are copies of a type library, so registering them by
  // mistake would succeed and be seen. ZEDADID.DLL holds a type library, yet its name must send it
  // to regasm. The closing Backbone.dll is a duplicate that the queue has to absorb.
  for (const std::string& path : {
           Place(rf::Path("server_new.dll"), "Backbone.dll"),
           Place(rf::Standin("DUDudazuDod.exe"), "DUDudazuDod.exe"),
           Place(rf::Path("control_new.dll"), "Engine.ocx"),
           Place(rf::Path("failing.dll"), "Failing.dll"),
           Place(rf::Path("server_new.dll"), "MODELOBJECTS.dll"),
           Place(rf::Path("server_new.dll"), "zazavid.DLL"),
           Place(rf::Path("sbengine.tlb"), "ZEDADID.DLL"),
           Place(rf::Standin("engsrv.exe"), "engsrv.exe"),
           In("missing.tlb"),
           Place(rf::Path("sbengine.tlb"), "notes"),
           Place(rf::Path("sbengine.tlb"), "readme.txt"),
           Place(rf::Path("sbengine.tlb"), "sbengine.tlb"),
           In("Backbone.dll"),
       }) {
    QueueRegistration(queue, path);
  }
  // Set before the pass so that the programs it starts inherit it. Only DUDudazuDod.exe is told to
  // exit with 3; engsrv.exe runs by the same switch and still succeeds, so the exit code alone
  // separates the two outcomes.
  ScopedEnvironment failing("QEL_STANDIN_EXIT", "DUDudazuDod.exe=3");
  StdoutCapture out;
  RegisterQueuedFiles(queue);
  // Skipped files print nothing. A type library prints two lines where other kinds print one:
  // missing.tlb gives an ERROR line and then the failure line, and sbengine.tlb gives the same
  // success line twice.
  EXPECT_EQ(out.Stop(), "Register file: " + In("Backbone.dll") + "\n" +
                            "Failed to Register file: " + In("DUDudazuDod.exe") + "\n" +
                            "Register file: " + In("Engine.ocx") + "\n" +
                            "Failed to Register file: " + In("Failing.dll") + "\n" +
                            "Register file: " + In("ZEDADID.DLL") + "\n" +
                            "Register file: " + In("engsrv.exe") + "\n" +
                            "ERROR: Cannot register file - " + In("missing.tlb") + "\n" +
                            "Failed to Register file: " + In("missing.tlb") + "\n" +
                            "Register file: " + In("sbengine.tlb") + "\n" +
                            "Register file: " + In("sbengine.tlb") + "\n");
  const std::string tool_ = "\"" + tool.path() + "\"";
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{
                              "DllRegisterServer new " + In("Backbone.dll") + " key:absent",
                              "DUDudazuDod.exe: \"" + In("DUDudazuDod.exe") + "\" /regserver",
                              "  arg: /regserver",
                              "DllRegisterServer new " + In("Engine.ocx") + " key:absent",
                              "DllRegisterServer new " + In("Failing.dll") + " key:absent",
                              "regasm.exe: " + tool_ + " /codebase \"" + In("ZEDADID.DLL") + "\"",
                              "  arg: /codebase", "  arg: " + In("ZEDADID.DLL"),
                              "engsrv.exe: \"" + In("engsrv.exe") + "\" /regserver",
                              "  arg: /regserver"}));
  EXPECT_EQ(rf::ServerPath(rf::kServerClsid), In("Backbone.dll"));
  EXPECT_EQ(rf::ServerPath(rf::kControlClsid), In("Engine.ocx"));
  // The failed server was called, as the log shows, but must leave no key behind.
  EXPECT_EQ(rf::ServerPath(rf::kFailingClsid), "<no key>");
  EXPECT_EQ(rf::TypeLibPath(), In("sbengine.tlb"));
  // One entry per failed file: the two output lines of missing.tlb still count as a single
  // failure.
  EXPECT_EQ(RunFailures(), (std::vector<std::string>{"could not register " + In("DUDudazuDod.exe"),
                                                     "could not register " + In("Failing.dll"),
                                                     "could not register " + In("missing.tlb")}));
  // The trace holds just the failure lines; successes and the ERROR line go to standard output
  // alone.
  EXPECT_EQ(SplitTraceEntries(ReadFileBytes(std::string(kRoot) + "\\qel_inst.trc")),
            (std::vector<std::string>{"Failed to Register file: " + In("DUDudazuDod.exe"),
                                      "Failed to Register file: " + In("Failing.dll"),
                                      "Failed to Register file: " + In("missing.tlb")}));
}

}  // namespace
