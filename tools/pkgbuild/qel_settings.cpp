// qel_settings: the package builder's tool for the archive settings. Writes the
// scrambled settings file (qel_inst.dat) that the installer reads beside itself.
//   qel_settings <settings file> [pass phrase]
// Without the pass phrase argument the phrase is read from the first line of
// standard input, so that it need not appear in a command line. The phrase is
// never printed.
#include <cstdio>
#include <iostream>
#include <string>

#include "settings/archive_settings.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: qel_settings <settings file> [pass phrase]\n");
    return 2;
  }
  std::string phrase;
  if (argc == 3) {
    phrase = argv[2];
  } else {
    std::getline(std::cin, phrase);
    if (!phrase.empty() && phrase.back() == '\r') phrase.pop_back();
  }
  if (!IsStorablePassPhrase(phrase)) {
    std::fprintf(stderr, "qel_settings: the pass phrase is empty or holds line ends or "
                         "blanks at an end\n");
    return 2;
  }
  if (!WriteArchiveSettings(argv[1], phrase)) {
    std::fprintf(stderr, "qel_settings: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
