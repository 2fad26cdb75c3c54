#include "tests/support/small_disk.h"

#include <windows.h>

#include <vector>

#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace {

// Removes a mount left at "$mnt" by an earlier test.
const char kUnmountScript[] =
    "if mountpoint -q \"$mnt\"; then umount \"$mnt\" || umount -l \"$mnt\"; fi\n";

}  // namespace

ScopedSmallDisk::ScopedSmallDisk(const std::string& folder, unsigned kilobytes) : folder_(folder) {
  if (!MakeFolders(folder)) {
    error_ = "cannot make " + folder;
    return;
  }
  mountPoint_ = UnixPath(folder);
  if (mountPoint_.empty()) {
    error_ = "no host path for " + folder;
    return;
  }
  std::string output;
  const int status = RunUnixScript("mnt=" + ShellQuote(mountPoint_) + "\n" + kUnmountScript +
                                       "[ -z \"$(ls -A \"$mnt\")\" ] || { echo 'not empty'; exit 3; }\n"
                                       "mount -t tmpfs -o size=" + std::to_string(kilobytes) +
                                       "k qel-small-disk \"$mnt\" || exit 2\n",
                                   &output);
  if (status != 0) {
    error_ = Format("mount script ended with %d: ", status) + output;
    return;
  }
  mounted_ = true;
}

ScopedSmallDisk::~ScopedSmallDisk() {
  if (!mountPoint_.empty()) Unmount();
}

void ScopedSmallDisk::Unmount() {
  RunUnixScript("mnt=" + ShellQuote(mountPoint_) + "\n" + kUnmountScript);
  mounted_ = false;
}

bool ScopedSmallDisk::Fill(const std::string& name) const {
  ScopedHandle file(CreateFileA((folder_ + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const std::vector<char> block(512, 'f');
  for (;;) {
    DWORD put = 0;
    if (!WriteFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &put, nullptr) ||
        put != block.size()) {
      break;
    }
  }
  // Whatever was left: down to single bytes.
  for (;;) {
    DWORD put = 0;
    if (!WriteFile(file.get(), "f", 1, &put, nullptr) || put != 1) break;
  }
  return GetLastError() == ERROR_DISK_FULL;
}
