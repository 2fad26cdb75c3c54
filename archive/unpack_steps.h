// The payload unpack steps: every archive of the package into a work folder of
// its own, in the run's fixed order. Each step owns its archive path and its
// work folder, process-wide and empty until the step sets them.
#pragma once

#include <string>
#include <vector>

#include "archive/package_contract.h"

extern std::string InstallArchivePath, InstallWorkDir;
extern std::string CfgExeArchivePath, CfgExeWorkDir;
extern std::string PlstadmnArchivePath, PlstadmnWorkDir;
extern std::string HelpArchivePath, HelpWorkDir;
extern std::string BitmapArchivePath, BitmapWorkDir;
extern std::string DataArchivePath, DataWorkDir;
extern std::string ModelArchivePath, ModelWorkDir;
extern std::string SupportArchivePath, SupportWorkDir;
extern std::string PriceListArchivePath, PriceListWorkDir;
extern std::string EngsvrArchivePath, EngsvrWorkDir;
extern std::string LibArchivePath, LibWorkDir;
extern std::string ScbkboneArchivePath, ScbkboneWorkDir;
extern std::string ScdgmsvrArchivePath, ScdgmsvrWorkDir;
extern std::string ScfrmsvrArchivePath, ScfrmsvrWorkDir;
extern std::string SbwizsrvArchivePath, SbwizsrvWorkDir;

// install.zip, then cfgapp.zip, plstadmn.zip, help.zip and tesmarq.zip from
// InstallWorkDir.
void UnpackInstallArchives();
void UnpackDataArchive();     // qel_data.zip
void UnpackModelArchive();    // model.zip
void UnpackSupportArchive();  // support.zip
// plist_data.zip, else plist_da.zip, else the short form of plist_data.zip.
void UnpackPriceListArchive();
// engsvr, lib, scbkbone, scdgmsvr, scfrmsvr and sbwizsrv, in that order.
void UnpackRuntimeArchives();
void UnpackEngsvrArchive();
void UnpackLibArchive();
void UnpackScbkboneArchive();
void UnpackScdgmsvrArchive();
void UnpackScfrmsvrArchive();
void UnpackSbwizsrvArchive();

// The path of the package folder's archive that its unpack step opens: the
// price-list archive under the first of its names that is there (when none
// is, the 8.3 name); the file need not exist.
std::string PackageArchiveToOpen(PackageArchiveId id);

// The eleven archives of the package folder, in the order the run deletes them.
std::vector<const std::string*> PackageArchivePaths();

// The fifteen work folders in unpack order (tests and consuming steps).
std::vector<const std::string*> UnpackWorkDirs();

// Empties every archive path and work folder (tests).
void ResetUnpackPaths();
