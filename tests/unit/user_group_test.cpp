// The message-queue user group: every result of NetLocalGroupAdd and its trace
// entry, through a stand-in for the one call that records what it was given.
// The real call runs in the scenarios.
#include "settings/user_group.h"

#include <gtest/gtest.h>

#include <lm.h>

#include "tests/support/settings_support.h"
#include "tests/support/test_env.h"

namespace {

// The starting values differ from what a correct call gives: level 99 against 0, localServer false
// against true, parameterErrorAsked true against false. A call that never came therefore cannot
// pass for a good one.
struct Call {
  bool localServer = false;
  DWORD level = 99;
  std::wstring name;
  bool parameterErrorAsked = true;
  int count = 0;
};

Call g_call;
DWORD g_answer = 0;

// The signature and WINAPI have to match NetLocalGroupAdd, which this function replaces. The
// buffer is read as LOCALGROUP_INFO_0, the layout for level 0, and the name is copied because the
// caller's buffer need not outlive the call.
DWORD WINAPI RecordingGroupAdd(LPCWSTR server, DWORD level, LPBYTE buffer, LPDWORD parameterError) {
  ++g_call.count;
  g_call.localServer = server == nullptr;
  g_call.level = level;
  const LOCALGROUP_INFO_0* group = reinterpret_cast<const LOCALGROUP_INFO_0*>(buffer);
  g_call.name = group->lgrpi0_name;
  g_call.parameterErrorAsked = parameterError != nullptr;
  return g_answer;
}

class UserGroupTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetLocalGroupAdd(RecordingGroupAdd); }
  void TearDown() override { SetLocalGroupAdd(previous_); }
  ScopedSettingsInstallation installation_;
  LocalGroupAddFunction previous_ = nullptr;
};

TEST_F(UserGroupTest, EachResultHasItsTraceEntryOrNone) {
  const struct {
    DWORD result;
    const char* entry;  // empty: no entry
  } cases[] = {
      {0, "Successfully added user group mqm"},
      {5, "Unable to add user group. Reason: Access Denied."},
      {1379, "User group already exists."},
      {2223, "User group already exists."},
      {2226, "Unable to add user group. Reason: Not allowed."},
      {2351, "Unable to add user group. Reason: Invalid Computer."},
      {2220, ""},  // NERR_GroupNotFound
      {87, ""},    // ERROR_INVALID_PARAMETER
      {1, ""},
      {0xFFFFFFFF, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(UserGroupTraceEntry(c.result), c.entry);
    // The trace is emptied for each case; otherwise the entries of the earlier cases would still
    // be in the list compared below.
    WriteFileBytes(installation_.TracePath(), "");
    g_call = Call();
    g_answer = c.result;
    CreateMessageQueueGroup();
    EXPECT_EQ(g_call.count, 1);
    EXPECT_TRUE(g_call.localServer);
    EXPECT_EQ(g_call.level, 0u);
    EXPECT_TRUE(g_call.name == L"mqm");
    EXPECT_FALSE(g_call.parameterErrorAsked);
    std::vector<std::string> expected;
    // An empty text means no entry at all, not an entry without text: for 2220 the expected list
    // has no elements, for 5 it has one.
    if (*c.entry) expected.push_back(c.entry);
    EXPECT_EQ(installation_.TraceEntries(), expected);
  }
}

// The system's own NETAPI32.DLL, which Wine answers with success.
TEST(UserGroup, SystemCallAddsTheGroup) {
  ScopedSettingsInstallation installation;
  // A null pointer selects the system's call. The function set before is put back ahead of the
  // check, so a failed check cannot leave the setting changed.
  LocalGroupAddFunction previous = SetLocalGroupAdd(nullptr);
  CreateMessageQueueGroup();
  SetLocalGroupAdd(previous);
  EXPECT_EQ(installation.TraceEntries(), std::vector<std::string>{"Successfully added user group mqm"});
}

}  // namespace
