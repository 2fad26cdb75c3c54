/*
 * Unpacks one archive, nested in the install work folder, into the home folder's bin and reports
 * the step on the console and in the trace; the paths are worked out in one function, which the
 * step itself also calls, so a plan and the real run name the same source and destination.
 */
#include "deploy/product_help.h"

#include <io.h>

#include <string>

#include "archive/package_contract.h"
#include "archive/unpack_steps.h"
#include "archive/unzip.h"
#include "deploy/bookkeeping.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/file_status.h"
#include "framework/paths.h"
#include "framework/strings.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"

TreeCopy ProductHelpExtraction() {
  const std::string name = GetInstallNested(InstallNestedId::kProductHelp).fileName;
  // No install work folder, no archive: never one looked for in the current folder.
  return {InstallWorkDir.empty() ? std::string() : JoinPath(InstallWorkDir, name),
          GetHomeDir("\\bin")};
}

void DeployProductHelp() {
  const std::string name = GetInstallNested(InstallNestedId::kProductHelp).fileName;
  const TreeCopy extraction = ProductHelpExtraction();
  const std::string& archive = extraction.source;
  const std::string& destination = extraction.destination;
  ConsoleLine("START: Copying KVR Help files ...");
  if (!PathExists(archive)) {
    ConsoleAndTrace(kProductHelpMissingText);
  } else if (UnzipReported(archive, destination, 1, "Could not unzip: %s to %s") ==
             UnzipOutcome::kUnzipped) {
    // Recorded only after a full unzip, so a missing or failed archive leaves no record; those
    // branches still go on to the END line.
    RecordDeployedFile(kInstallCategory, name, "", PackageTagPath);
    WriteTrace(Format("After pkunzip %s to %s", archive.c_str(), destination.c_str()));
  }
  ConsoleLine("END: Copying KVR Help files ...");
}
