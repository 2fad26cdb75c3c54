/*
 * Counts the bytes done and decides in Add whether a redraw is due, by time passed on a terminal
 * and by tenths reached elsewhere. Show prints the line and sets the state that the next Add
 * compares with. The destructor draws the final figures, if a terminal line was ever begun.
 */
#include "tools/pkgbuild/pack_progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define QEL_ISATTY _isatty
#define QEL_FILENO _fileno
#else
#include <unistd.h>
#define QEL_ISATTY isatty
#define QEL_FILENO fileno
#endif

namespace {

// Smaller archives are done before progress would tell anything.
constexpr uint64_t kShownFrom = 1u * 1024 * 1024;
constexpr uint64_t kLoggedFrom = 8u * 1024 * 1024;
constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

std::string FormatSize(uint64_t bytes) {
  char text[32];
  const double value = static_cast<double>(bytes);
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024ull * 1024) {
    std::snprintf(text, sizeof text, "%.1f KB", value / 1024);
  } else if (bytes < 1024ull * 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f MB", value / (1024.0 * 1024));
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", value / (1024.0 * 1024 * 1024));
  }
  return text;
}

Progress::Progress(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), terminal_(QEL_ISATTY(QEL_FILENO(stderr)) != 0) {}

Progress::~Progress() {
  if (terminal_ && shown_) {
    Show(true);
    std::fputs("\n", stderr);
    std::fflush(stderr);
  }
}

void Progress::Add(uint64_t bytes) {
  done_ += bytes;
  if (terminal_) {
    if (total_ < kShownFrom) return;
    const auto now = std::chrono::steady_clock::now();
    if (!shown_ || now - lastShown_ >= kRedrawEvery) Show(false);
    return;
  }
  if (total_ < kLoggedFrom) return;
  // total_ is at least kLoggedFrom here, so the division is never by zero. With 35 of 100 MB done
  // this gives 3; a single Add that crosses several tenths prints one line.
  const int tenths = static_cast<int>(done_ * 10 / total_);
  if (tenths > tenthsShown_) {
    tenthsShown_ = tenths;
    Show(false);
  }
}

void Progress::Show(bool last) {
  // Pushes out report lines still buffered, so they appear before this progress line.
  std::fflush(stdout);
  const unsigned percent = total_ == 0 ? 100u : static_cast<unsigned>(done_ * 100 / total_);
  // The trailing blanks cover the rest of a longer earlier text, as when 1023.9 KB is followed by
  // 1.0 MB.
  std::fprintf(stderr, "%s%s  %s of %s  %3u%%%s", terminal_ ? "\r" : "", label_.c_str(),
               FormatSize(done_).c_str(), FormatSize(total_).c_str(), percent,
               terminal_ ? "      " : "\n");
  if (terminal_ && !last) std::fputs("\r", stderr);
  std::fflush(stderr);
  shown_ = true;
  lastShown_ = std::chrono::steady_clock::now();
}
