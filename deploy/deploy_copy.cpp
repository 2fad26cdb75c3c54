#include "deploy/deploy_copy.h"

#include "archive/folder_tree.h"
#include "framework/file_status.h"
#include "framework/strings.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

namespace {

bool ReportFailedCopy(const std::string& source, const std::string& destination) {
  WriteTrace(Format("Could not copy %s to %s", source.c_str(), destination.c_str()));
  RecordRunFailure("could not copy " + source);
  return false;
}

}  // namespace

bool DeployCopy(const std::string& source, const std::string& destination) {
  if (CopyTree(source, destination)) return true;
  return ReportFailedCopy(source, destination);
}

bool DeployFileCopy(const std::string& source, const std::string& destination) {
  if (GetPathKind(source) == PathKind::kFile && GetPathKind(destination) != PathKind::kFolder &&
      CopyTree(source, destination)) {
    return true;
  }
  return ReportFailedCopy(source, destination);
}
