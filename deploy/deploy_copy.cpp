#include "deploy/deploy_copy.h"

#include "archive/folder_tree.h"
#include "framework/strings.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

bool DeployCopy(const std::string& source, const std::string& destination) {
  if (CopyTree(source, destination)) return true;
  WriteTrace(Format("Could not copy %s to %s", source.c_str(), destination.c_str()));
  RecordRunFailure("could not copy " + source);
  return false;
}
