// The copy of one deployment step: a file or folder tree put in place of its
// destination, with the failure reported once for every step the same way.
#pragma once

#include <string>

// Replaces destination by a copy of source (CopyTree: written beside it and
// moved over it, read-only destinations included, links never written
// through). A copy that failed is traced "Could not copy <source> to
// <destination>" and recorded as a failure of the run; the caller traces and
// records a copy that succeeded.
bool DeployCopy(const std::string& source, const std::string& destination);
