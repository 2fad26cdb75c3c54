/*
 * Makes temporary files and folders beside a destination and swaps finished content into place.
 * Staying in the destination's folder lets the last step be a rename rather than a copy.
 * ReplaceFileBytes supplies a writer to ReplaceFileContent, which gets its file from
 * CreateTempFileBeside; the steps run in the order create, write, flush, make way, move, close.
 */
#include "archive/file_replacement.h"

#include <algorithm>
#include <atomic>

#include "archive/work_dirs.h"
#include "framework/strings.h"

namespace {

// Names tried before giving up on a temporary name beside a destination.
constexpr unsigned kTempNameTries = 1000;
// The most one WriteFile call is given.
constexpr size_t kWriteChunk = 1 << 20;

// Raised for every temporary name this process forms.
std::atomic<unsigned> g_tempNameCounter(0);

// The folder part of `path`, with its final separator; empty for a bare name.
std::string FolderPartOf(const std::string& path) {
  // The separator is kept so that a name can be appended directly: "c:\out\r.ini" gives "c:\out\",
  // and "c:r.ini" gives "c:".
  size_t end = path.find_last_of("\\/:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// A name in the folder of `path` that no other file would use: "~qel", this
// process's id and a counter.
std::string TempNameBeside(const std::string& path) {
  // Process id 4660 and counter 1 give "~qel000012341.tmp". The counter is atomic because several
  // copy threads form names at once.
  return FolderPartOf(path) + Format("~qel%08lx%x.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                                     ++g_tempNameCounter);
}

// Only a taken name is worth another try; other errors end the search.
bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

}  // namespace

ScopedHandle CreateTempFileBeside(const std::string& path, std::string* tempPath) {
  NoteTemporaryFolder(FolderPartOf(path));
  for (unsigned i = 0; i < kTempNameTries; ++i) {
    std::string name = TempNameBeside(path);
    // CREATE_NEW refuses an existing file, and DELETE access is what a rename through the handle
    // needs.
    ScopedHandle file(CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      *tempPath = name;
      return file;
    }
    if (!NameTaken(GetLastError())) break;
  }
  return ScopedHandle();
}

std::string CreateTempFolderBeside(const std::string& path) {
  NoteTemporaryFolder(FolderPartOf(path));
  for (unsigned i = 0; i < kTempNameTries; ++i) {
    std::string name = TempNameBeside(path);
    if (CreateDirectoryA(name.c_str(), nullptr)) return name;
    if (!NameTaken(GetLastError())) break;
  }
  return std::string();
}

Replacement ReplaceFileContent(const std::string& destination,
                               const std::function<bool(HANDLE)>& write,
                               const std::function<bool()>& makeWay,
                               ReadOnlyDestination readOnly, DWORD* error) {
  auto failed = [error](Replacement step) {
    // Read as soon as a step fails, before the clean-up below can overwrite it.
    if (error != nullptr) *error = GetLastError();
    return step;
  };
  std::string temp;
  ScopedHandle file = CreateTempFileBeside(destination, &temp);
  if (!file) return failed(Replacement::kNoTemporaryFile);
  Replacement step = Replacement::kDone;
  if (!write(file.get()) || !FlushFileBuffers(file.get())) {
    step = failed(Replacement::kNotWritten);
  } else if ((makeWay && !makeWay()) || !MoveOpenFileOver(file.get(), destination, readOnly)) {
    step = failed(Replacement::kNotMoved);
  }
  if (step != Replacement::kDone) {
    // The file was opened without sharing, so it must be closed before it can be deleted by name.
    file.reset();
    DeleteFileA(temp.c_str());
    return step;
  }
  // Ownership is released so that the handle is closed once, with the result checked.
  return CloseHandle(file.release()) ? Replacement::kDone : failed(Replacement::kNotClosed);
}

Replacement ReplaceFileBytes(const std::string& destination, const std::string& bytes, DWORD* error) {
  auto write = [&bytes](HANDLE file) {
    for (size_t done = 0; done < bytes.size();) {
      // 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848; empty content makes no call
      // and leaves an empty file.
      const DWORD chunk = static_cast<DWORD>(std::min(bytes.size() - done, kWriteChunk));
      DWORD put = 0;
      if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put != chunk) return false;
      done += put;
    }
    return true;
  };
  return ReplaceFileContent(destination, write, nullptr, ReadOnlyDestination::kLeft, error);
}
