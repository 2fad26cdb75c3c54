/*
 * Puts the installer's tables into words for the package builder and judges the names it stages.
 * The row functions work from one InstallRow and an entry's spelling: the path comes first, then
 * the row's action decides whether that path, a path with a remark, or only a remark is shown. The
 * other two functions take a name alone and answer with an empty string, for "no model folder" in
 * one and "no problem" in the other.
 */
#include "tools/pkgbuild/package_layout.h"

#include "ziplib/zip_names.h"

namespace {

// The unsigned type matters: a byte such as 0xE9 stays 233 and fails the upper bound, where a
// signed char would make it negative.
bool IsPrintableAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace

std::string InstallRowDestination(const InstallRow& row, const std::string& name) {
  return InstallRowDestination(row, name, "HomeDir", "<Windows>");
}

std::string InstallRowUse(const InstallRow& row, const std::string& name) {
  const std::string destination = InstallRowDestination(row, name);
  switch (row.action) {
    case InstallAction::kCopy:
    case InstallAction::kPriceListTemplate:
      return destination;
    case InstallAction::kCopyAndRegister:
      return destination + ", then registered with regsvr32";
    case InstallAction::kInstallMsxml:
    case InstallAction::kInstallSoap:
      return "installed with msiexec, not copied";
    case InstallAction::kCfgAppVersion:
    case InstallAction::kPlstAdmnVersion:
      return "version values into the registry, not copied";
    case InstallAction::kMergeLoaderReg:
      return "loader lines pointed at HomeDir\\bin, merged with regedit, then " + destination;
    case InstallAction::kMergeReg:
      return "merged with regedit, then " + destination;
    case InstallAction::kRunVcRuntime:
      return "run as the VC10 runtime installer, not copied";
  }
  // Reached only by an action value outside the cases above. The switch has no default, so a new
  // InstallAction needs its own case or it shows as empty text.
  return std::string();
}

std::string ModelFolderForArchive(const std::string& fileName) {
  const ModelDirRow* row = FindModelDirRow(fileName);
  return row ? row->folder : std::string();
}

std::string NameProblem(const std::string& zipName) {
  if (!IsPrintableAscii(zipName)) {
    return "holds characters other than printable ASCII, which the installer would read in "
           "another code page";
  }
  std::string relative;
  bool folder = false;
  // A backslash is refused here, before zipNameToRelativePath is asked, because stored names use
  // '/' between folders. The converted path and the folder flag are dropped, as only success
  // counts.
  if (zipName.find('\\') != std::string::npos || !zipNameToRelativePath(zipName, &relative, &folder)) {
    return "is a name Windows cannot hold (a reserved name, one of \\<>:\"|?*, or a blank or dot "
           "at the end)";
  }
  return std::string();
}
