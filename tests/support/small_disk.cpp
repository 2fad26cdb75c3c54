/*
 * Mounts a size-limited tmpfs over a folder through a host shell script and unmounts it when the
 * object is destroyed. The constructor makes the folder, translates its path and runs the script,
 * in that order; the first step to fail leaves its reason in error_ and mounted_ false.
 */
#include "tests/support/small_disk.h"

#include <windows.h>

#include "framework/strings.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace {

// Removes a mount left at "$mnt" by an earlier test.
const char kUnmountScript[] =
    "if mountpoint -q \"$mnt\"; then umount \"$mnt\" || umount -l \"$mnt\"; fi\n";

}  // namespace

ScopedSmallDisk::ScopedSmallDisk(const std::string& folder, unsigned kilobytes) {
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
  // The old mount goes first, or ls would list its files. Status 3 means a folder that is not
  // empty, 2 a failed mount.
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
  // mountPoint_ is set before the script runs, so a failed or timed-out mount attempt is cleaned
  // up too.
  if (!mountPoint_.empty()) Unmount();
}

void ScopedSmallDisk::Unmount() {
  RunUnixScript("mnt=" + ShellQuote(mountPoint_) + "\n" + kUnmountScript);
  mounted_ = false;
}
