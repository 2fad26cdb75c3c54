// The copy of one deployment step: a file or folder tree put in place of its
// destination, or a file only, with the failure reported once for every step
// the same way.
#pragma once

#include <string>

// Replaces destination by a copy of source (CopyTree: written beside it and
// moved over it, read-only destinations included, links never written
// through). A copy that failed is traced "Could not copy <source> to
// <destination>" and recorded as a failure of the run; the caller traces and
// records a copy that succeeded.
bool DeployCopy(const std::string& source, const std::string& destination);

// The copy of a step that copies files only: as DeployCopy for a file source,
// but a source that is not a file (a folder, a link) and a destination that is
// a folder are failed copies, reported as above, and nothing at the
// destination is touched.
bool DeployFileCopy(const std::string& source, const std::string& destination);
