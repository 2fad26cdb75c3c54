// ztool: a small command-line zip/unzip over the zip core, for tests and timing.
//   ztool x ARCHIVE DEST [-P PASS] [-t THREADS]   extract every member below DEST
//   ztool c ARCHIVE ROOT [-P PASS] [-l LEVEL]     write ROOT's tree, names relative to it
// Exit status 0 on success, 1 if any member failed (each failed member's index and
// error, then the count and the first error, by index, on stderr), 2 on a usage
// error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zip_reader.h"
#include "zip_writer.h"

static int usage() {
  std::fprintf(stderr,
               "usage: ztool x ARCHIVE DEST [-P PASS] [-t THREADS]\n"
               "       ztool c ARCHIVE ROOT [-P PASS] [-l LEVEL]\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string op = argv[1];
  const char* pass = nullptr;
  int threads = 2;
  int level = -1;
  for (int i = 4; i < argc; ++i) {
    if (i + 1 >= argc) return usage();
    if (std::strcmp(argv[i], "-P") == 0) pass = argv[++i];
    else if (std::strcmp(argv[i], "-t") == 0) threads = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "-l") == 0) level = std::atoi(argv[++i]);
    else return usage();
  }
  if (op == "x") {
    uint64_t failed = 0;
    std::vector<DunzipResult> results;
    DunzipResult r = zipExtractAll(argv[2], argv[3], pass, threads, ZipExtractOptions(), &failed, &results);
    if (r != DUNZIP_OK) {
      for (size_t i = 0; i < results.size(); ++i)
        if (results[i] != DUNZIP_OK) std::fprintf(stderr, "ztool: member %zu: error %d\n", i, results[i]);
      std::fprintf(stderr, "ztool: %llu member(s) failed, first error %d\n",
                   static_cast<unsigned long long>(failed), static_cast<int>(r));
      return 1;
    }
    return 0;
  }
  if (op == "c") {
    DzipCommand cmd{};
    cmd.structSize = sizeof cmd;
    cmd.archive = argv[2];
    cmd.rootFolder = argv[3];
    cmd.passPhrase = pass;
    cmd.level = level;
    DzipResult r = zipRunCommand(cmd);
    if (r != DZIP_OK) {
      std::fprintf(stderr, "ztool: writing failed, error %d\n", static_cast<int>(r));
      return 1;
    }
    return 0;
  }
  return usage();
}
