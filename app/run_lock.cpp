#include "app/run_lock.h"

const char kRunLockName[] = "Global\\QelInstUpgradeRun";
const char kAnotherRunText[] =
    "Another KVR upgrade package is running. Please wait until it has finished and try "
    "again. Installation will be terminated now.";

RunLock::RunLock() {
  mutex_.reset(CreateMutexA(nullptr, TRUE, kRunLockName));
  // A mutex that already existed is owned by the run that made it; ours is
  // only a second handle to it and owns nothing.
  held_ = mutex_.valid() && GetLastError() != ERROR_ALREADY_EXISTS;
}
