#include "archive/unpack_steps.h"

#include <windows.h>
#include <io.h>

#include <cstdio>

#include "archive/package_contract.h"
#include "archive/unzip.h"
#include "archive/work_dirs.h"
#include "env/package_paths.h"
#include "framework/file_status.h"
#include "framework/paths.h"
#include "trace/console_report.h"
#include "trace/run_failures.h"

std::string InstallArchivePath, InstallWorkDir;
std::string CfgExeArchivePath, CfgExeWorkDir;
std::string PlstadmnArchivePath, PlstadmnWorkDir;
std::string HelpArchivePath, HelpWorkDir;
std::string BitmapArchivePath, BitmapWorkDir;
std::string DataArchivePath, DataWorkDir;
std::string ModelArchivePath, ModelWorkDir;
std::string SupportArchivePath, SupportWorkDir;
std::string PriceListArchivePath, PriceListWorkDir;
std::string EngsvrArchivePath, EngsvrWorkDir;
std::string LibArchivePath, LibWorkDir;
std::string ScbkboneArchivePath, ScbkboneWorkDir;
std::string ScdgmsvrArchivePath, ScdgmsvrWorkDir;
std::string ScfrmsvrArchivePath, ScfrmsvrWorkDir;
std::string SbwizsrvArchivePath, SbwizsrvWorkDir;

namespace {

constexpr DWORD kShortPathBuffer = 260;

// A fresh work folder for one archive; false when it cannot be created, which
// ends the step silently.
bool PrepareWorkDir(std::string& workDir) {
  workDir = MakeWorkDir("qel");
  return MakeDirPath(workDir) == 0;
}

// Extracts the archive and reports it: START line, outcome in the trace (the
// END line is the caller's). The outcome is the library's real answer, so the
// trace never claims an extraction that did not happen.
void ExtractAndReport(const std::string& archivePath, const std::string& workDir,
                      const std::string& consoleName) {
  ConsoleLine("START: pkunzip " + consoleName + ".");
  UnzipReported(archivePath, workDir, 0, "Could not unzip: %s to %s", "Unzip Successful: %s to %s");
}

// The common pattern of every archive: work folder, archive path, extraction.
// `startName` is the archive's name in the START line, `endName` in the END
// line (they differ for scfrmsvr.zip). False when the work folder could not
// be created.
bool UnpackArchive(const std::string& archivePath, std::string& archivePathOut,
                   std::string& workDir, const std::string& startName,
                   const std::string& endName) {
  if (!PrepareWorkDir(workDir)) {
    if (PathExists(archivePath)) RecordRunFailure("no work folder for " + archivePath);
    return false;
  }
  archivePathOut = archivePath;
  ExtractAndReport(archivePathOut, workDir, startName);
  ConsoleLine("END: pkunzip " + endName + ".");
  return true;
}

std::string InPackage(PackageArchiveId id) { return InPackageDir(GetPackageArchive(id).fileName); }

// `consoleName` is how the console lines name the archive, where that is not
// its file name.
bool UnpackPackageArchive(PackageArchiveId id, std::string& archivePath, std::string& workDir,
                          const char* consoleName = nullptr) {
  const std::string name = consoleName ? consoleName : GetPackageArchive(id).fileName;
  return UnpackArchive(InPackage(id), archivePath, workDir, name, name);
}

void UnpackRuntimeArchive(PackageArchiveId id, std::string& archivePath, std::string& workDir,
                          const char* startName = nullptr) {
  const std::string name = std::string("Trilogy file ") + GetPackageArchive(id).fileName;
  UnpackArchive(InPackage(id), archivePath, workDir,
                startName ? std::string("Trilogy file ") + startName : name, name);
}

}  // namespace

void UnpackInstallArchives() {
  if (!UnpackPackageArchive(PackageArchiveId::kInstall, InstallArchivePath, InstallWorkDir)) {
    return;
  }
  struct Nested {
    InstallNestedId id;
    std::string* archivePath;
    std::string* workDir;
  };
  const Nested nested[] = {
      {InstallNestedId::kCfgApp, &CfgExeArchivePath, &CfgExeWorkDir},
      {InstallNestedId::kPlstadmn, &PlstadmnArchivePath, &PlstadmnWorkDir},
      {InstallNestedId::kHelp, &HelpArchivePath, &HelpWorkDir},
      {InstallNestedId::kBitmap, &BitmapArchivePath, &BitmapWorkDir},
  };
  for (const Nested& archive : nested) {
    const std::string name = GetInstallNested(archive.id).fileName;
    if (!UnpackArchive(JoinPath(InstallWorkDir, name), *archive.archivePath, *archive.workDir,
                       name, name)) {
      return;
    }
  }
}

void UnpackDataArchive() {
  UnpackPackageArchive(PackageArchiveId::kData, DataArchivePath, DataWorkDir, "qeldata.zip");
}

void UnpackModelArchive() {
  UnpackPackageArchive(PackageArchiveId::kModel, ModelArchivePath, ModelWorkDir);
}

void UnpackSupportArchive() {
  UnpackPackageArchive(PackageArchiveId::kSupport, SupportArchivePath, SupportWorkDir);
}

std::string PackageArchiveToOpen(PackageArchiveId id) {
  const std::string longName = InPackage(id);
  if (id != PackageArchiveId::kPriceList || PathExists(longName)) return longName;
  std::string path = InPackageDir(kPriceListShortName);
  if (!PathExists(path)) {
    char shortPath[kShortPathBuffer] = {};
    DWORD length = GetShortPathNameA(longName.c_str(), shortPath, kShortPathBuffer);
    if (length > 0 && length < kShortPathBuffer) path = shortPath;
  }
  return path;
}

void UnpackPriceListArchive() {
  if (!PrepareWorkDir(PriceListWorkDir)) return;
  PriceListArchivePath = PackageArchiveToOpen(PackageArchiveId::kPriceList);
  if (!PathExists(PriceListArchivePath)) {
    ConsoleAndTrace(kPriceListMissingText);
    return;
  }
  ExtractAndReport(PriceListArchivePath, PriceListWorkDir, "plist.zip");
  ConsoleLine("END: pkunzip plist.zip.");
}

void UnpackEngsvrArchive() {
  UnpackRuntimeArchive(PackageArchiveId::kEngsvr, EngsvrArchivePath, EngsvrWorkDir);
}
void UnpackLibArchive() { UnpackRuntimeArchive(PackageArchiveId::kLib, LibArchivePath, LibWorkDir); }
void UnpackScbkboneArchive() {
  UnpackRuntimeArchive(PackageArchiveId::kScbkbone, ScbkboneArchivePath, ScbkboneWorkDir);
}
void UnpackScdgmsvrArchive() {
  UnpackRuntimeArchive(PackageArchiveId::kScdgmsvr, ScdgmsvrArchivePath, ScdgmsvrWorkDir);
}
void UnpackScfrmsvrArchive() {
  // The START line names the archive "scfrmmsvr.zip", as it always has.
  UnpackRuntimeArchive(PackageArchiveId::kScfrmsvr, ScfrmsvrArchivePath, ScfrmsvrWorkDir,
                       "scfrmmsvr.zip");
}
void UnpackSbwizsrvArchive() {
  UnpackRuntimeArchive(PackageArchiveId::kSbwizsrv, SbwizsrvArchivePath, SbwizsrvWorkDir);
}

void UnpackRuntimeArchives() {
  UnpackEngsvrArchive();
  UnpackLibArchive();
  UnpackScbkboneArchive();
  UnpackScdgmsvrArchive();
  UnpackScfrmsvrArchive();
  UnpackSbwizsrvArchive();
}

std::vector<const std::string*> PackageArchivePaths() {
  return {&InstallArchivePath,  &DataArchivePath,     &ModelArchivePath,    &SupportArchivePath,
          &PriceListArchivePath, &EngsvrArchivePath,  &LibArchivePath,      &ScbkboneArchivePath,
          &ScdgmsvrArchivePath, &ScfrmsvrArchivePath, &SbwizsrvArchivePath};
}

std::vector<const std::string*> UnpackWorkDirs() {
  return {&InstallWorkDir,   &CfgExeWorkDir,   &PlstadmnWorkDir, &HelpWorkDir,
          &BitmapWorkDir,    &DataWorkDir,     &ModelWorkDir,    &SupportWorkDir,
          &PriceListWorkDir, &EngsvrWorkDir,   &LibWorkDir,      &ScbkboneWorkDir,
          &ScdgmsvrWorkDir,  &ScfrmsvrWorkDir, &SbwizsrvWorkDir};
}

void ResetUnpackPaths() {
  std::string* const paths[] = {
      &InstallArchivePath,  &InstallWorkDir,   &CfgExeArchivePath,   &CfgExeWorkDir,
      &PlstadmnArchivePath, &PlstadmnWorkDir,  &HelpArchivePath,     &HelpWorkDir,
      &BitmapArchivePath,   &BitmapWorkDir,    &DataArchivePath,     &DataWorkDir,
      &ModelArchivePath,    &ModelWorkDir,     &SupportArchivePath,  &SupportWorkDir,
      &PriceListArchivePath, &PriceListWorkDir, &EngsvrArchivePath,  &EngsvrWorkDir,
      &LibArchivePath,      &LibWorkDir,       &ScbkboneArchivePath, &ScbkboneWorkDir,
      &ScdgmsvrArchivePath, &ScdgmsvrWorkDir,  &ScfrmsvrArchivePath, &ScfrmsvrWorkDir,
      &SbwizsrvArchivePath, &SbwizsrvWorkDir};
  for (std::string* path : paths) path->clear();
}
