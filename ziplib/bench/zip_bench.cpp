// zip_bench: times our zip core against Info-ZIP unzip on one archive.
//   zip_bench gen DIR [MB FILES]      writes the benchmark tree (default ~300 MB in
//                                     10,000 files; the same tree on every run)
//   zip_bench run ARCHIVE UNZIP_DEST OUR_DEST PASS [THREADS]
//       extracts with "unzip -q -P PASS" (a child) into UNZIP_DEST, then with the
//       core in this process into OUR_DEST; prints both times, the ratio and the
//       peak memory of each.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "zip_file.h"
#include "zip_reader.h"

namespace {

// A small deterministic generator, so every run benchmarks the same tree.
struct Random {
  uint64_t s = 0x9e3779b97f4a7c15ull;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  zipfs::File f;
  return f.createTrunc(path) && f.writeAll(data.data(), data.size()) && f.close();
}

int generate(const std::string& root, double megabytes, int kFiles) {
  static const char* words[] = {"installer", "package", "folder", "registry", "value", "model",
                                "pricing", "setup", "archive", "member", "update", "version",
                                "component", "library", "the", "of", "and", "to", "a", "in"};
  Random rnd;
  // Sizes as for 300 MB in 10,000 files, scaled: average ~30 KB, with a big file
  // (~6.5 MB) every 1,000 files.
  const double scale = megabytes * 1e6 / kFiles / 30000.0;
  const char* folders[] = {"", "bin", "bin/plugins", "data", "data/models", "data/models/big",
                           "docs", "docs/html", "res", "res/img"};
  for (const char* f : folders) zipfs::makeDirs(zipfs::join(root, f));
  uint64_t total = 0;
  std::vector<uint8_t> buf;
  for (int i = 0; i < kFiles; ++i) {
    size_t size = static_cast<size_t>((rnd.next() % 50000) * scale);
    if (i % 1000 == 7) size = static_cast<size_t>((6 * 1024 * 1024 + rnd.next() % 1000000) * scale);
    buf.resize(size);
    if (i % 3 == 0) {  // incompressible
      for (size_t k = 0; k < size; k += 8) {
        uint64_t v = rnd.next();
        for (size_t b = 0; b < 8 && k + b < size; ++b) buf[k + b] = static_cast<uint8_t>(v >> (8 * b));
      }
    } else {  // text-like, compresses about 3:1
      size_t k = 0;
      while (k < size) {
        const char* w = words[rnd.next() % 20];
        for (const char* p = w; *p && k < size; ++p) buf[k++] = static_cast<uint8_t>(*p);
        if (k < size) buf[k++] = (rnd.next() % 12 == 0) ? '\n' : ' ';
        if (k < size && rnd.next() % 5 == 0) buf[k++] = static_cast<uint8_t>('0' + rnd.next() % 10);
      }
    }
    std::string name = zipfs::join(zipfs::join(root, folders[i % 10]), "file" + std::to_string(i) +
                                                                         (i % 3 == 0 ? ".bin" : ".txt"));
    if (!writeFile(name, buf)) {
      std::fprintf(stderr, "cannot write %s\n", name.c_str());
      return 1;
    }
    total += size;
  }
  std::printf("generated %d files, %.1f MB\n", kFiles, total / 1e6);
  return 0;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int run(const char* archive, const char* unzipDest, const char* ourDest, const char* pass,
        int threads) {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execlp("unzip", "unzip", "-q", "-P", pass, archive, "-d", unzipDest, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage child {};
  if (pid < 0 || wait4(pid, &status, 0, &child) < 0 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "unzip failed\n");
    return 1;
  }
  const double unzipTime = seconds(t0);

  t0 = std::chrono::steady_clock::now();
  uint64_t failed = 0;
  DunzipResult r = zipExtractAll(archive, ourDest, pass, threads, ZipExtractOptions(), &failed);
  const double ourTime = seconds(t0);
  if (r != DUNZIP_OK) {
    std::fprintf(stderr, "our extraction failed: %d (%llu members)\n", static_cast<int>(r),
                 static_cast<unsigned long long>(failed));
    return 1;
  }
  struct rusage self {};
  getrusage(RUSAGE_SELF, &self);
  std::printf("unzip:   %.2f s  peak %ld KB\n", unzipTime, child.ru_maxrss);
  std::printf("ours:    %.2f s  peak %ld KB  (%d threads)\n", ourTime, self.ru_maxrss, threads);
  std::printf("ratio:   %.2fx as fast as unzip\n", unzipTime / ourTime);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "gen") return generate(argv[2], 300, 10000);
  if (argc == 5 && std::string(argv[1]) == "gen") return generate(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
  if ((argc == 6 || argc == 7) && std::string(argv[1]) == "run")
    return run(argv[2], argv[3], argv[4], argv[5], argc == 7 ? std::atoi(argv[6]) : 2);
  std::fprintf(stderr, "usage: zip_bench gen DIR [MB FILES] | zip_bench run ARCHIVE UNZIP_DEST OUR_DEST PASS [THREADS]\n");
  return 2;
}
