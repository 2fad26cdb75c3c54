// The staging tree of qel_pack build: one folder per package archive, read into
// the list of archives to write (nested ones inside their parents), the items the
// installer will record, and the refusals of everything the installer would not
// take. Portable.
//
//   STAGING/
//     manifest.ini            tag values (see pack_manifest.h)
//     install/                install.zip: files by the install-files rows, and
//       cfgapp/ plstadmn/ help/ tesmarq/ KVRHELP/   each becomes that nested archive
//     qel_data/  support/     their trees as they are
//     model/QRS/ ...          each sub-folder becomes a model archive (QRS.ZIP)
//     plist_data/npl/ apl/ plist/   each becomes npl.zip, apl.zip, plist.zip
//     engsvr/ lib/ scbkbone/ scdgmsvr/ scfrmsvr/ sbwizsrv/   files only
//
// A package carries what the tree has: an archive whose folder is missing, and
// a nested archive whose folder is missing or empty, is left out of the package
// (the installer goes on without it). A package carries at least one archive.
// Names are read in UTF-8 and stored in the package's ANSI code page; each must
// be one the name rule takes (NameProblem), the members of ready-made archives
// (install/cfgapp.zip, model/QRS.ZIP, plist_data/npl.zip) too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pkgbuild/pack_manifest.h"
#include "ziplib/zip_code_pages.h"

// One member to store: a file (diskPath) or a folder entry.
struct StagedEntry {
  std::string diskPath;  // as the zip core opens it; a nested archive's: empty until written
  std::string zipName;   // in the code page; '/' between folders; folders end in '/'
  bool folder = false;
  uint64_t size = 0;
  int64_t mtime = 0;
};

struct StagedArchive {
  std::string fileName;  // "install.zip", "cfgapp.zip", "QRS.ZIP"
  bool encrypted = true;
  std::vector<StagedEntry> entries;
  // Written first and stored as members of this archive (entries whose zipName
  // is the nested archive's file name and whose diskPath is empty until then).
  std::vector<StagedArchive> nested;
  uint64_t Bytes() const;  // the files' sizes, nested archives not counted
};

// An archive the package does not carry, and why.
struct LeftOutArchive {
  std::string name;  // "sbwizsrv.zip", "install.zip/cfgapp.zip", "model.zip/QRS.ZIP"
  std::string why;   // "no folder STAGING/sbwizsrv", "STAGING/install/cfgapp is empty"
};

struct StagingPlan {
  unsigned codePage = 0;                // the ANSI code page of the names
  std::vector<StagedArchive> archives;  // those carried, in the installer's order
  std::vector<LeftOutArchive> leftOut;  // in the installer's order, nested after their parent
  std::vector<PackageItem> items;
  std::vector<std::string> tagLines;
  PackageIdentity identity;  // the manifest's [package], for package.ini
};

extern const char kManifestFile[];  // "manifest.ini"

// Reads STAGING for a package made for the ANSI code page `codePage` (one that
// zipIsKnownCodePage knows): names, items and tag lines are stored in it. Every
// refusal adds a line to `errors` ("STAGING/...: why"); the plan is complete
// only when none was added.
StagingPlan ScanStaging(const std::string& staging, std::vector<std::string>* errors,
                        unsigned codePage = kZipDefaultCodePage);
