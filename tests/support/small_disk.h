// A full disk for tests: a small tmpfs mounted on the host over an empty folder
// of the Wine prefix, so that writes below that folder fail as on a full disk
// (ERROR_DISK_FULL) while the rest of the drive has room. Mounting needs root
// (CAP_SYS_ADMIN on the host); where it cannot be done, mounted() is false and
// the test that needs it says so when it skips.
#pragma once

#include <string>

class ScopedSmallDisk {
 public:
  // Mounts `kilobytes` of tmpfs over `folder` (a Windows path below a drive of
  // the prefix), which is made when missing and must be empty; a mount left
  // there by an earlier test is removed first.
  ScopedSmallDisk(const std::string& folder, unsigned kilobytes);
  // Unmounts; what was written on the disk is gone with it.
  ~ScopedSmallDisk();
  ScopedSmallDisk(const ScopedSmallDisk&) = delete;
  ScopedSmallDisk& operator=(const ScopedSmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why it is not mounted.
  const std::string& error() const { return error_; }

 private:
  void Unmount();

  std::string mountPoint_;
  std::string error_;
  bool mounted_ = false;
};
