// Assembly registration through the regasm stand-in installed where the .NET
// Framework 2.0 keeps the tool: the command lines as the tool receives them,
// the missing tool, a failing tool and a slow one.
#include "register/assembly_registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/registration_support.h"
#include "tests/support/test_env.h"

namespace {

const char kAssembly[] = "C:\\Assembly Test\\Trilogy Lib\\ZEDadid.dll";

class AssemblyRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFolders("C:\\Assembly Test\\Trilogy Lib");
    WriteFileBytes(kAssembly, "assembly placeholder");
  }
  void TearDown() override {
    RemovePath("C:\\Assembly Test");
  }
  RegistrationLog log_{"C:\\Assembly Test.log"};
};

TEST_F(AssemblyRegistrationTest, ToolIsTheFrameworkCopyInTheWindowsFolder) {
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  EXPECT_EQ(AssemblyToolPath(),
            std::string(windows) + "\\Microsoft.NET\\Framework\\v2.0.50727\\regasm.exe");
}

TEST_F(AssemblyRegistrationTest, ToolPathAndAssemblyPathReachTheToolQuotedAsOneArgumentEach) {
  ScopedAssemblyTool tool;
  ASSERT_EQ(tool.path(), AssemblyToolPath());
  EXPECT_TRUE(RegisterAssembly(kAssembly));
  EXPECT_TRUE(UnregisterAssembly(kAssembly));
  const std::string quoted = "\"" + tool.path() + "\" ";
  EXPECT_EQ(log_.Lines(), (std::vector<std::string>{
                              "regasm.exe: " + quoted + "/codebase \"" + kAssembly + "\"",
                              "  arg: /codebase", std::string("  arg: ") + kAssembly,
                              "regasm.exe: " + quoted + "/unregister \"" + kAssembly + "\"",
                              "  arg: /unregister", std::string("  arg: ") + kAssembly}));
}

TEST_F(AssemblyRegistrationTest, MissingOrFailingToolRegistersNothing) {
  EXPECT_FALSE(RegisterAssembly(kAssembly));
  EXPECT_FALSE(UnregisterAssembly(kAssembly));
  EXPECT_TRUE(log_.Lines().empty());
  ScopedAssemblyTool tool;
  ScopedEnvironment failing("QEL_STANDIN_EXIT", "regasm.exe=100");
  EXPECT_FALSE(RegisterAssembly(kAssembly));
  EXPECT_EQ(log_.Lines().size(), 3u);
}

// A tool that takes its time (five and a half seconds, far within its bound) is
// waited for until it ends: its exit code judges the registration, and an
// unregistration is over before the caller goes on to put the new copy in place.
TEST_F(AssemblyRegistrationTest, SlowToolIsWaitedForAndJudgedByHowItEnded) {
  ScopedAssemblyTool tool;
  ScopedEnvironment slow("QEL_STANDIN_SLOW", "regasm.exe");
  ScopedEnvironment slowMs("QEL_STANDIN_SLOW_MS", "5500");
  const struct {
    const char* what;
    bool (*call)(const std::string&);
    const char* exitCode;  // QEL_STANDIN_EXIT, empty for 0
    bool done;
  } rows[] = {
      {"/codebase ending with 0", RegisterAssembly, "", true},
      {"/codebase ending with 100", RegisterAssembly, "regasm.exe=100", false},
      {"/unregister ending with 0", UnregisterAssembly, "", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    log_.Clear();
    ScopedEnvironment exitCode("QEL_STANDIN_EXIT", row.exitCode);
    EXPECT_EQ(row.call(kAssembly), row.done);
    const std::vector<std::string> lines = log_.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "regasm.exe: done") << "the tool had ended";
  }
}

}  // namespace
