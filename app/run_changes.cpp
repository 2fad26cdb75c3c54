/*
 * Foretells which files a run would write or remove and stops it while another program holds one
 * of them open. CheckFilesInUse drives the rest: ListRunFileChanges collects the changes from the
 * steps' own copy and extraction lists, FilesInUse narrows them to the files held open, and
 * StopForFilesInUse cleans up and tells the user. The work folders must be unpacked by then, since
 * the changes are worked out from them.
 */
#include "app/run_changes.h"

#include <windows.h>

#include <exception>
#include <set>

#include "archive/model_dirs.h"
#include "archive/work_dirs.h"
#include "deploy/component_steps.h"
#include "deploy/install_files.h"
#include "deploy/price_list_load.h"
#include "deploy/product_help.h"
#include "framework/file_status.h"
#include "framework/message_box.h"
#include "framework/paths.h"
#include "framework/strings.h"
#include "register/trilogy_upgrade.h"
#include "trace/install_trace.h"

namespace {

void AppendCopies(const std::vector<TreeCopy>& copies, CopyRule rule,
                  std::vector<FileChange>& changes) {
  for (const TreeCopy& copy : copies) AppendCopyChanges(copy, rule, changes);
}

void AppendExtractions(const std::vector<TreeCopy>& extractions,
                       std::vector<FileChange>& changes) {
  for (const TreeCopy& extraction : extractions) {
    // An archive that is not there adds no changes.
    if (PathExists(extraction.source)) {
      AppendUnzipChanges(extraction.source, extraction.destination, changes);
    }
  }
}

}  // namespace

// The order of the appends is the run's order, and it decides which file in use is named first, as
// FilesInUse keeps it. The runtime files go by kFileOnly, the other copies by kTree.
std::vector<FileChange> ListRunFileChanges() {
  std::vector<FileChange> changes;
  AppendCopies(InstallFileCopies(), CopyRule::kTree, changes);
  for (ComponentStep step : {ComponentStep::kCfgApp, ComponentStep::kPlstAdmn,
                             ComponentStep::kHelp, ComponentStep::kBitmap, ComponentStep::kData}) {
    AppendCopies(ComponentStepCopies(step), CopyRule::kTree, changes);
  }
  AppendExtractions(ModelArchiveExtractions(), changes);
  AppendCopies(ComponentStepCopies(ComponentStep::kSupport), CopyRule::kTree, changes);
  AppendCopies(PriceListTemplateCopies(), CopyRule::kTree, changes);
  AppendExtractions({ProductHelpExtraction()}, changes);
  AppendCopies(TrilogyRuntimeCopies(), CopyRule::kFileOnly, changes);
  return changes;
}

std::vector<std::string> FilesInUse(const std::vector<FileChange>& changes) {
  std::vector<FileChange> held;
  std::set<std::string, NoCaseLess> asked;
  for (const FileChange& change : changes) {
    // A path that several steps touch is asked about once; the set ignores case, as Windows file
    // names do.
    if (change.now != PathKind::kFile || !asked.insert(change.path).second) continue;
    if (FileInUse(change.path)) held.push_back(change);
  }
  // Only the few files held open are compared: one that holds its new bytes
  // already is left as it is by its step, and stops nothing.
  DropUnchangedFiles(held);
  std::vector<std::string> inUse;
  for (const FileChange& change : held) inUse.push_back(change.path);
  return inUse;
}

std::string FileInUseText(const std::string& path) {
  return "The file " + path +
         " is in use by another program. Please shut down the applications that use it and "
         "try installing again. Installation will be terminated now.";
}

bool CheckFilesInUse() {
  std::vector<std::string> inUse;
  try {
    // Only the check is inside the try: an exception from the stop itself is not taken for a check
    // that could not be made.
    inUse = FilesInUse(ListRunFileChanges());
  } catch (const std::exception& error) {
    WriteTrace(Format("Files in use not checked: %s", error.what()));
    return true;
  } catch (...) {
    WriteTrace("Files in use not checked");
    return true;
  }
  if (inUse.empty()) return true;
  StopForFilesInUse(inUse);
  return false;
}

void StopForFilesInUse(const std::vector<std::string>& inUse) {
  // Goes first, so that the unpacked content is not left on disk while the box is open.
  CleanupWorkRoot();
  const std::string text = FileInUseText(LongPathForm(inUse.front()));
  ShowMessageBox(text, MB_OK, kBoxTracedByCaller);
  WriteTrace(text);
  for (size_t i = 1; i < inUse.size(); ++i) {
    WriteTrace("Also in use by another program: " + LongPathForm(inUse[i]));
  }
}
