// file_floor: what the plainest Windows program pays for the files of a tree,
// for the benchmark to set the library's and the installer's times against.
//   file_floor write SOURCE DEST [THREADS]
//                                  for every file of SOURCE a new file of the same
//                                  name and size below DEST, its bytes zero
//                                  (CreateFile with CREATE_NEW, WriteFile,
//                                  CloseHandle; SOURCE's files are not opened);
//                                  folders first, then the files on THREADS
//                                  threads (1), each taking the next file
//   file_floor delete DEST         every file deleted (DeleteFile), then every
//                                  folder (RemoveDirectory)
// No temporary names, no times, no checks beyond the calls' results: nothing the
// library or the installer does costs less per file.  Exit 0 when every call
// succeeded.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_failed{false};
std::mutex g_report;

void fail(const char* what, const std::string& path) {
  const DWORD code = GetLastError();
  std::lock_guard<std::mutex> hold(g_report);
  std::fprintf(stderr, "file_floor: %s failed (%lu): %s\n", what, code, path.c_str());
  g_failed = true;
}

// Calls visit(relative path, is folder, size) for every entry below root, a folder
// before what it holds; after(relative path) once a folder's entries are done.
template <typename Visit, typename After>
void walk(const std::string& root, const std::string& relative, Visit visit, After after) {
  WIN32_FIND_DATAA entry;
  const std::string folder = relative.empty() ? root : root + "\\" + relative;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = entry.cFileName;
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "\\" + name;
    const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    visit(path, isFolder,
          (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow);
    if (isFolder) {
      walk(root, path, visit, after);
      after(path);
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
}

void writeFileBare(const std::string& to, unsigned long long size, const std::vector<char>& zeros) {
  HANDLE out = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return fail("create", to);
  while (size > 0) {
    const DWORD n = size < zeros.size() ? static_cast<DWORD>(size) : static_cast<DWORD>(zeros.size());
    DWORD put = 0;
    if (!WriteFile(out, zeros.data(), n, &put, nullptr) || put != n) {
      fail("write", to);
      break;
    }
    size -= n;
  }
  CloseHandle(out);
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "write") == 0) {
    const std::string source = argv[2], dest = argv[3];
    const int threads = argc == 5 ? std::atoi(argv[4]) : 1;
    if (threads < 1) {
      std::fprintf(stderr, "file_floor: THREADS must be 1 or more\n");
      return 2;
    }
    if (!CreateDirectoryA(dest.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      fail("make folder", dest);
    struct Job {
      std::string to;
      unsigned long long size;
    };
    std::vector<Job> files;
    walk(
        source, "",
        [&](const std::string& path, bool isFolder, unsigned long long size) {
          const std::string to = dest + "\\" + path;
          if (isFolder) {
            if (!CreateDirectoryA(to.c_str(), nullptr)) fail("make folder", to);
          } else {
            files.push_back({to, size});
          }
        },
        [](const std::string&) {});
    const std::vector<char> zeros(256 * 1024, 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
      for (size_t i; (i = next++) < files.size();) writeFileBare(files[i].to, files[i].size, zeros);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
  } else if (argc == 3 && std::strcmp(argv[1], "delete") == 0) {
    const std::string dest = argv[2];
    walk(
        dest, "",
        [&](const std::string& path, bool isFolder, unsigned long long) {
          if (!isFolder && !DeleteFileA((dest + "\\" + path).c_str())) fail("delete", path);
        },
        [&](const std::string& path) {
          if (!RemoveDirectoryA((dest + "\\" + path).c_str())) fail("remove folder", path);
        });
    if (!RemoveDirectoryA(dest.c_str())) fail("remove folder", dest);
  } else {
    std::fprintf(stderr, "usage: file_floor write SOURCE DEST [THREADS] | file_floor delete DEST\n");
    return 2;
  }
  return g_failed ? 1 : 0;
}
