// Assembly registration through the regasm stand-in installed where the .NET
// Framework 2.0 keeps the tool: the command lines as the tool receives them,
// the missing tool, a failing tool and one that outlasts the five seconds.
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

TEST_F(AssemblyRegistrationTest, ToolStillRunningAfterFiveSecondsIsNotConfirmedAndFinishesAlone) {
  ScopedAssemblyTool tool;
  {
    ScopedEnvironment slow("QEL_STANDIN_SLOW", "regasm.exe");
    EXPECT_FALSE(RegisterAssembly(kAssembly));
  }
  // Left running: its own end comes later, and the tool is removed only then.
  EXPECT_TRUE(log_.WaitFor("regasm.exe: done"));
}

}  // namespace
