// The loader-line rewrite of registry files, called on file images: one line of
// the old form, and every form of file, whose bytes stay as they are but for the
// loader's paths.
#include "deploy/reg_file_rewrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_env.h"

using namespace std::string_literals;

namespace {

// The result is the line up to and including its last "=", then a blank, the folder, a backslash
// and the text from the loader's name on. Text between that "=" and the name is dropped. In
// "cmd=qeldownload.exe -mode=x" the last "=" follows "-mode", so the first mention stays in front
// and the loader with its options is appended again.
TEST(RewriteLoaderLine, PutsHomeBinBeforeTheLoaderAfterTheLastEquals) {
  const std::string bin = "C:\\PROGRA~1\\QEL\\bin";
  struct Case {
    const char* line;
    const char* rewritten;
  };
  const std::vector<Case> cases = {
      {"Open=qeldownload.exe -I %1", "Open= C:\\PROGRA~1\\QEL\\bin\\qeldownload.exe -I %1"},
      // The last "=" stands in the loader's options: the loader's name twice.
      {"cmd=qeldownload.exe -mode=x",
       "cmd=qeldownload.exe -mode= C:\\PROGRA~1\\QEL\\bin\\qeldownload.exe -mode=x"},
      {"Open=QELDOWNLOAD.EXE -I %1", "Open=QELDOWNLOAD.EXE -I %1"},  // case counts
      {"qeldownload.exe -I %1", "qeldownload.exe -I %1"},            // no "="
      {"Open=notepad.exe %1", "Open=notepad.exe %1"},                // no loader
      {"", ""},
  };
  // A line without an "=" or without the loader's name in this exact case must come back
  // unchanged, the empty line included.
  for (const Case& c : cases) EXPECT_EQ(RewriteLoaderLine(c.line, bin), c.rewritten) << c.line;
}

TEST(RewriteRegFileLoaderLines, KeepsEveryByteButTheLoaderPaths) {
  // The folder is given in both narrow and UTF-16 spelling, since the files to rewrite come in
  // both encodings. Its backslashes are single here. The quoted values of the two newer forms
  // expect them doubled, the old form does not.
  const LoaderFolder folder = {"C:\\PROGRA~1\\QEL\\bin", u"C:\\PROGRA~1\\QEL\\bin"};
  const std::string v4 = "REGEDIT4\r\n[HKEY_CLASSES_ROOT\\X]\r\n";
  // This header ends in a bare LF while the other ends in CR LF, so line ends have to be kept as
  // found and not made uniform.
  const std::string v5 = "Windows Registry Editor Version 5.00\n";
  struct Case {
    const char* what;
    std::string in;
    std::string out;  // empty: the file is not rewritten
    RegFileForm form;
    bool utf16;
  };
  // The s suffix keeps the NULs inside a literal, which a plain C string would cut off. In the
  // last case the bytes 34 01 are the single UTF-16 character U+0134. Its low byte is the digit
  // "4", so code that dropped high bytes would take the header for "REGEDIT4" and rewrite the
  // file.
  const std::vector<Case> cases = {
      {"old form", "REGEDIT\r\nHKEY_CLASSES_ROOT\\X = Open=qeldownload.exe -I %1\r\n",
       "REGEDIT\r\nHKEY_CLASSES_ROOT\\X = Open= C:\\PROGRA~1\\QEL\\bin\\qeldownload.exe -I %1\r\n",
       RegFileForm::kRegedit, false},
      {"default value, escaped quotes kept", v4 + "@=\"C:\\\\Old\\\\qeldownload.exe -I \\\"%1\\\"\"\r\n",
       v4 + "@=\"C:\\\\PROGRA~1\\\\QEL\\\\bin\\\\qeldownload.exe -I \\\"%1\\\"\"\r\n",
       RegFileForm::kRegedit4, false},
      {"quoted loader path, blanks around =",
       v4 + "\"L\" =\t\"\\\"C:\\\\Old Path\\\\qeldownload.exe\\\" -A\" ; note\r\n",
       v4 + "\"L\" =\t\"\\\"C:\\\\PROGRA~1\\\\QEL\\\\bin\\\\qeldownload.exe\\\" -A\" ; note\r\n",
       RegFileForm::kRegedit4, false},
      {"LF, lone CR and no last line end",
       v5 + "@=\"qeldownload.exe\"\r; x\n\"a\"=\"b\"",
       v5 + "@=\"C:\\\\PROGRA~1\\\\QEL\\\\bin\\\\qeldownload.exe\"\r; x\n\"a\"=\"b\"",
       RegFileForm::kVersion5, false},
      {"NULs and bytes beyond ASCII kept",
       v4 + "; \xfc\0\xff\r\n@=\"x\\\\qeldownload.exe\"\r\n\0\0"s,
       v4 + "; \xfc\0\xff\r\n@=\"C:\\\\PROGRA~1\\\\QEL\\\\bin\\\\qeldownload.exe\"\r\n\0\0"s,
       RegFileForm::kRegedit4, false},
      {"already pointing at the folder",
       v4 + "@=\"C:\\\\PROGRA~1\\\\QEL\\\\bin\\\\qeldownload.exe\"\r\n", "",
       RegFileForm::kRegedit4, false},
      {"loader only in the name, a key, a comment, other types",
       v4 + "\"qeldownload.exe\"=\"x\"\r\n[HKEY_CLASSES_ROOT\\qeldownload.exe]\r\n"
            ";@=\"qeldownload.exe\"\r\n@=hex(2):71,00\r\n\"u\"=\"QELDOWNLOAD.EXE\"\r\n",
       "", RegFileForm::kRegedit4, false},
      {"string not closed", v4 + "@=\"C:\\\\qeldownload.exe\\\"\r\n", "", RegFileForm::kRegedit4,
       false},
      {"header with a blank after it", "REGEDIT4 \r\n@=\"qeldownload.exe\"\r\n", "",
       RegFileForm::kUnknown, false},
      {"header in lower case", "regedit4\r\n@=\"qeldownload.exe\"\r\n", "", RegFileForm::kUnknown,
       false},
      {"blank line before the header", "\r\nREGEDIT4\r\n@=\"qeldownload.exe\"\r\n", "",
       RegFileForm::kUnknown, false},
      {"empty file", "", "", RegFileForm::kUnknown, false},
      {"UTF-16 version 5", "\xff\xfe"s + Utf16Bytes(v5 + "@=\"x\\\\qeldownload.exe\"\r\n"),
       "\xff\xfe"s + Utf16Bytes(v5 + "@=\"C:\\\\PROGRA~1\\\\QEL\\\\bin\\\\qeldownload.exe\"\r\n"),
       RegFileForm::kVersion5, true},
      {"UTF-16 with an odd last byte",
       "\xff\xfe"s + Utf16Bytes("  REGEDIT4\r\n@=\"qeldownload.exe\"") + "\x7f",
       "\xff\xfe"s + Utf16Bytes("  REGEDIT4\r\n@=\"C:\\\\PROGRA~1\\\\QEL\\\\bin\\\\qeldownload.exe\"") +
           "\x7f",
       RegFileForm::kRegedit4, true},
      {"UTF-16 old form", "\xff\xfe"s + Utf16Bytes("REGEDIT\r\nHKEY_CLASSES_ROOT\\X = qeldownload.exe"),
       "\xff\xfe"s + Utf16Bytes("REGEDIT\r\nHKEY_CLASSES_ROOT\\X = C:\\PROGRA~1\\QEL\\bin\\qeldownload.exe"),
       RegFileForm::kRegedit, true},
      {"UTF-16 header beyond ASCII", "\xff\xfe"s + Utf16Bytes("REGEDIT") + "\x34\x01", "",
       RegFileForm::kUnknown, true},
  };
  for (const Case& c : cases) {
    // The marker text shows whether the output was assigned: a call that returns false must leave
    // it alone.
    std::string rewritten = "untouched";
    RegFileForm form = RegFileForm::kUnknown;
    const bool changed = RewriteRegFileLoaderLines(c.in, folder, &rewritten, &form);
    // The form is reported even when nothing is rewritten: a file that already points at the
    // folder returns false but still gives kRegedit4.
    EXPECT_EQ(form, c.form) << c.what;
    bool utf16 = false;
    // The encoding is asked for separately because the rewrite does not return it. It must be
    // right even for an unknown form, as in the UTF-16 case with a character beyond ASCII in its
    // header.
    GetRegFileForm(c.in, &utf16);
    EXPECT_EQ(utf16, c.utf16) << c.what;
    // An empty expected text stands for "not rewritten", so no case can expect an empty file as
    // its output.
    if (c.out.empty()) {
      EXPECT_FALSE(changed) << c.what;
      EXPECT_EQ(rewritten, "untouched") << c.what;
    } else {
      EXPECT_TRUE(changed) << c.what;
      EXPECT_EQ(rewritten, c.out) << c.what;
    }
  }
}

}  // namespace
