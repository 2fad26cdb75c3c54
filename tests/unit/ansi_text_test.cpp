// Texts between the ANSI code page (1252 under the test's Wine) and Unicode:
// what the code page holds exactly, and how a name it does not hold is shown.
#include "framework/ansi_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AnsiText, WhatTheCodePageHoldsAndHowTheRestIsShown) {
  const struct {
    const wchar_t* text;
    bool held;
    const char* shown;
  } cases[] = {
      {L"", true, ""},
      {L"C:\\Upgrade Kit", true, "C:\\Upgrade Kit"},
      // Western letters of the code page.
      {L"C:\\Mise \x00e0 jour f\x00fcr Gro\x00df" L"e", true, "C:\\Mise \xe0 jour f\xfcr Gro\xdf" "e"},
      {L"C:\\\x041f\x0430\x043a\x0435\x0442", false, "C:\\?????"},
      {L"C:\\\x7ed3\x679c", false, "C:\\??"},
      // A letter the code page would turn into a look-alike names another folder.
      {L"C:\\M\x0101ori", false, "C:\\M?ori"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(AnsiHolds(c.text), c.held);
    EXPECT_EQ(AnsiShowingUnheld(c.text), c.shown);
    if (c.held) {
      EXPECT_EQ(AnsiFromWide(c.text), c.shown);
      EXPECT_EQ(WideFromAnsi(c.shown), c.text);
    }
  }
}

}  // namespace
