#include "framework/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitLikeWindows(const std::string& line) {
  std::wstring wide(line.begin(), line.end());
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::wstring w = argv[i];
    out.emplace_back(w.begin(), w.end());
  }
  LocalFree(argv);
  return out;
}

TEST(QuoteCommandArg, RoundTripsThroughCommandLineToArgvW) {
  const std::vector<std::string> cases = {
      "C:\\PROGRA~1\\QEL\\bin\\tqconfig.dll",
      "C:\\Qel Apps\\Temp\\qel00001.tmp\\msxml.msi",
      "C:\\dir with trailing backslash\\",
      "a\"quote",
      "back\\\\\"slashes before quote",
      "ends with two backslashes\\\\",
      "",
      "C:\\x & del c:\\*.* | echo %PATH%",
      "tab\there",
  };
  for (const std::string& arg : cases) {
    std::vector<std::string> argv = SplitLikeWindows("prog.exe " + QuoteCommandArg(arg) + " next");
    ASSERT_EQ(argv.size(), 3u) << arg;
    EXPECT_EQ(argv[1], arg);
    EXPECT_EQ(argv[2], "next");
  }
}

TEST(QuoteCommandArg, AlwaysEnclosesInQuotes) {
  EXPECT_EQ(QuoteCommandArg("C:\\QEL\\x.reg"), "\"C:\\QEL\\x.reg\"");
  EXPECT_EQ(QuoteCommandArg("C:\\a b\\"), "\"C:\\a b\\\\\"");
}

TEST(RunCommandAndWait, ReportsWhetherTheProgramStarted) {
  EXPECT_TRUE(RunCommandAndWait("cmd.exe /c exit 3"));
  EXPECT_FALSE(RunCommandAndWait(QuoteCommandArg("C:\\no such folder\\nothing.exe")));
}

}  // namespace
