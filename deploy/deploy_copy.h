// The copy of one deployment step: a file or folder tree put in place of its
// destination, or a file only, with the failure reported once for every step
// the same way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/folder_tree.h"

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

// DeployCopy for each of `copies` (distinct destinations, none below another's),
// several files at a time (CopyTreesTogether; with takeFiles, for sources that
// nothing reads again, files are taken from them where they can be). Once all
// are done, for each in the order of `copies`: a failure is traced and recorded
// as DeployCopy does, then after(index, copied) is called.
void DeployCopies(const std::vector<TreeCopy>& copies, bool takeFiles,
                  const std::function<void(size_t, bool)>& after);
