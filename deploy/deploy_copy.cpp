/*
 * Puts one failure report behind the single, file-only and batch copies; a success leaves no trace
 * here, so recording it is up to the caller.
 */
#include "deploy/deploy_copy.h"

#include "archive/folder_tree.h"
#include "framework/file_status.h"
#include "framework/strings.h"
#include "trace/run_failures.h"

namespace {

void ReportCopyFailure(const std::string& source, const std::string& destination) {
  TraceRunFailure(Format("Could not copy %s to %s", source.c_str(), destination.c_str()),
                  "could not copy " + source);
}

}  // namespace

bool DeployCopy(const std::string& source, const std::string& destination) {
  if (CopyTree(source, destination)) return true;
  ReportCopyFailure(source, destination);
  return false;
}

bool DeployFileCopy(const std::string& source, const std::string& destination) {
  // The kinds are tested first because && stops at the first false: CopyTree, which replaces its
  // destination, never runs against a folder there.
  if (GetPathKind(source) == PathKind::kFile && GetPathKind(destination) != PathKind::kFolder &&
      CopyTree(source, destination)) {
    return true;
  }
  ReportCopyFailure(source, destination);
  return false;
}

void DeployCopies(const std::vector<TreeCopy>& copies, bool takeFiles,
                  const std::function<void(size_t, bool)>& after) {
  const std::vector<bool> copied = CopyTreesTogether(copies, takeFiles);
  // Runs only after the whole batch has returned, so reports keep the order of `copies`: if only
  // the second of three fails, after(0, true) comes first, then the failure trace, after(1, false)
  // and after(2, true).
  for (size_t i = 0; i < copies.size(); ++i) {
    if (!copied[i]) ReportCopyFailure(copies[i].source, copies[i].destination);
    after(i, copied[i]);
  }
}
