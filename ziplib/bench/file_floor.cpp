// file_floor: what the plainest Windows program pays for the files of a tree,
// for the benchmark to set the library's and the installer's times against.
//   file_floor write SOURCE DEST   for every file of SOURCE a new file of the same
//                                  name and size below DEST, its bytes zero
//                                  (CreateFile with CREATE_NEW, WriteFile,
//                                  CloseHandle; SOURCE's files are not opened);
//                                  folders made as met
//   file_floor delete DEST         every file deleted (DeleteFile), then every
//                                  folder (RemoveDirectory)
// No temporary names, no times, no checks beyond the calls' results: nothing the
// library or the installer does costs less per file.  Exit 0 when every call
// succeeded.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool g_failed = false;

void fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "file_floor: %s failed (%lu): %s\n", what, GetLastError(), path.c_str());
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
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
    const std::string source = argv[2], dest = argv[3];
    if (!CreateDirectoryA(dest.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      fail("make folder", dest);
    const std::vector<char> zeros(256 * 1024, 0);
    walk(
        source, "",
        [&](const std::string& path, bool isFolder, unsigned long long size) {
          const std::string to = dest + "\\" + path;
          if (isFolder) {
            if (!CreateDirectoryA(to.c_str(), nullptr)) fail("make folder", to);
          } else {
            writeFileBare(to, size, zeros);
          }
        },
        [](const std::string&) {});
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
    std::fprintf(stderr, "usage: file_floor write SOURCE DEST | file_floor delete DEST\n");
    return 2;
  }
  return g_failed ? 1 : 0;
}
