// So many jobs at a time: job(0) ... job(count - 1) on a few threads, for the
// file work whose cost is mostly the system's, which overlaps.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Calls job(0) ... job(count - 1), up to `threads` at a time, this thread one
// of them. Most of what copying or removing a file costs is the system's work
// for that file, and it overlaps: under Wine 10,000 files were removed in 4.0 s
// on one thread, 2.0 s on two and 1.3 s on four. Where no more threads can be
// started the work is the same on fewer. A job that throws ends the work; the
// first exception is thrown again here once every thread is done.
inline void ForEachTogether(size_t count, size_t threads, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next(0);
  std::mutex failureLock;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (size_t i = next++; i < count; i = next++) job(i);
    } catch (...) {
      next = count;
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  const size_t helperCount = std::min<size_t>(threads - 1, count / 2);
  for (size_t t = 0; t < helperCount; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer helpers, or none: the work is the same
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}
