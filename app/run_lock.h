// One run at a time: a named mutex held for the whole life of a run. A second
// run started while the first holds it stops before it touches anything.
#pragma once

#include <windows.h>

#include "framework/scoped_handles.h"

// The mutex's name, machine-wide.
extern const char kRunLockName[];
// What a second run shows and writes to the standard error stream.
extern const char kAnotherRunText[];

class RunLock {
 public:
  RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // True when this run holds the lock; false when another run holds it (or the
  // mutex could not be made at all, which is treated the same way).
  bool Held() const { return held_; }

 private:
  ScopedHandle mutex_;
  bool held_ = false;
};
