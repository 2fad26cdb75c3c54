// Progress of qel_pack's long work on the standard error stream, bytes done of
// the total of one archive: rewritten in place on a terminal for an archive of
// 1 MB or more; otherwise a line at every tenth of an archive of 8 MB or more,
// so that logs stay short. Also
// the size texts of its reports. Portable.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// "812 B", "12.4 KB", "1.2 MB", "3.10 GB".
std::string FormatSize(uint64_t bytes);

class Progress {
 public:
  Progress(std::string label, uint64_t total);
  ~Progress();  // ends the in-place line
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Add(uint64_t bytes);

 private:
  void Show(bool last);

  std::string label_;
  uint64_t total_;
  uint64_t done_ = 0;
  bool terminal_;
  int tenthsShown_ = 0;
  bool shown_ = false;
  std::chrono::steady_clock::time_point lastShown_;
};
