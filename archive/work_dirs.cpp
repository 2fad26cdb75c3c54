#include "archive/work_dirs.h"

void CleanupWorkRoot() {}
