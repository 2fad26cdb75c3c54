#include "framework/file_replacement.h"

#include <algorithm>

#include "framework/paths.h"
#include "framework/temp_names.h"

namespace {

// Names tried before giving up on a temporary name beside a destination.
constexpr unsigned kTempNameTries = 1000;
// The most one WriteFile call is given.
constexpr size_t kWriteChunk = 1 << 20;

bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

}  // namespace

ScopedHandle CreateTempFileBeside(const std::string& path, std::string* tempPath) {
  NoteTemporaryFolder(ParentFolder(path));
  for (unsigned i = 0; i < kTempNameTries; ++i) {
    std::string name = TempNameBeside(path);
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
  NoteTemporaryFolder(ParentFolder(path));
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
    if (error != nullptr) *error = GetLastError();
    return step;
  };
  std::string temp;
  ScopedHandle file = CreateTempFileBeside(destination, &temp);
  if (!file) return failed(Replacement::kNoTemporaryFile);
  Replacement step = Replacement::kDone;
  if (!write(file.get()) || !FlushFileBuffers(file.get())) {
    step = failed(Replacement::kNotWritten);
  } else if ((makeWay && !makeWay()) || !RenameOpenFileReplacing(file.get(), destination, readOnly)) {
    step = failed(Replacement::kNotMoved);
  }
  if (step != Replacement::kDone) {
    file.reset();
    DeleteFileA(temp.c_str());
    return step;
  }
  return CloseHandle(file.release()) ? Replacement::kDone : failed(Replacement::kNotClosed);
}

Replacement ReplaceFileBytes(const std::string& destination, const std::string& bytes, DWORD* error) {
  auto write = [&bytes](HANDLE file) {
    for (size_t done = 0; done < bytes.size();) {
      const DWORD chunk = static_cast<DWORD>(std::min(bytes.size() - done, kWriteChunk));
      DWORD put = 0;
      if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put != chunk) return false;
      done += put;
    }
    return true;
  };
  return ReplaceFileContent(destination, write, nullptr, ReadOnlyDestination::kAsTheRenameDecides, error);
}
