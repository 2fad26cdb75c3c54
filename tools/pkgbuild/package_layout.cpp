#include "tools/pkgbuild/package_layout.h"

#include "ziplib/zip_names.h"

const PackageArchive kPackageArchives[11] = {
    {"install.zip", "install", ArchiveRole::kInstall, 0, "HomeDir\\bin"},
    {"qel_data.zip", "qel_data", ArchiveRole::kData, 'D', "HomeDir\\bin"},
    {"model.zip", "model", ArchiveRole::kModel, 'C', "HomeDir\\config"},
    {"support.zip", "support", ArchiveRole::kSupport, 'S', "<Trilogy Lib>"},
    {"plist_data.zip", "plist_data", ArchiveRole::kPriceList, 0, "the price-list loader"},
    {"engsvr.zip", "engsvr", ArchiveRole::kRuntime, 'U', "<Trilogy EngSvr>"},
    {"lib.zip", "lib", ArchiveRole::kRuntime, 'V', "<Trilogy Lib>"},
    {"scbkbone.zip", "scbkbone", ArchiveRole::kRuntime, 'W', "<Trilogy SCBackbone>"},
    {"scdgmsvr.zip", "scdgmsvr", ArchiveRole::kRuntime, 'X', "<Trilogy SCDiagramServer>"},
    {"scfrmsvr.zip", "scfrmsvr", ArchiveRole::kRuntime, 'Y', "<Trilogy SCFormServer>"},
    {"sbwizsrv.zip", "sbwizsrv", ArchiveRole::kRuntime, 'Y', "<Trilogy DUDudazuDod>"},
};

const char kPriceListShortName[] = "plist_da.zip";

const NestedArchive kInstallNestedArchives[5] = {
    {"cfgapp.zip", "cfgapp", "cfgapp.exe", true, "unpacked right after install.zip"},
    {"plstadmn.zip", "plstadmn", "plstadmn.exe", true, "unpacked right after install.zip"},
    {"help.zip", "help", nullptr, true, "unpacked right after install.zip"},
    {"tesmarq.zip", "tesmarq", "tesmarq.bmp", true, "unpacked right after install.zip"},
    {"KVRHELP.ZIP", "KVRHELP", nullptr, true, "unzipped into HomeDir\\bin by the product help step"},
};

const NestedArchive kPriceListMembers[3] = {
    {"npl.zip", "npl", nullptr, false, "loaded by qeldownload.exe -I"},
    {"apl.zip", "apl", nullptr, false, "loaded by qeldownload.exe -I -Y"},
    {"plist.zip", "plist", nullptr, false, "copied to HomeDir\\data\\Ref\\template\\plist.zip"},
};

namespace {

const std::vector<InstallRow> kInstallRows = {
    {"amqclchl.tab", InstallAction::kCopy},
    {"msxml.msi", InstallAction::kInstallMsi},
    {"soapsdk.msi", InstallAction::kInstallMsi},
    {"kvrsoapheaderhandler.dll", InstallAction::kCopy},
    {"kvrprcimpexp.dll", InstallAction::kCopyAndRegister},
    {"mqenv.ini", InstallAction::kCopy},
    {"weblogicenv.ini", InstallAction::kCopy},
    {"plstadmn.rn", InstallAction::kCopy},
    {"qel.mdb", InstallAction::kCopy},
    {"qelframework.dll", InstallAction::kCopy},
    {"qelorderwork.dll", InstallAction::kCopy},
    {"qelsapwork.dll", InstallAction::kCopy},
    {"qelpricework.dll", InstallAction::kCopy},
    {"inetwh16.dll", InstallAction::kCopy},
    {"inetwh32.dll", InstallAction::kCopy},
    {"tqconfig.dll", InstallAction::kCopy},
    {"promotions.dll", InstallAction::kCopy},
    {"actsafe.reg", InstallAction::kCopy},
    {"soa.txt", InstallAction::kCopy},
    {"currexchg.txt", InstallAction::kCopy},
    {"custspdiscounttable.txt", InstallAction::kCopy},
    {"product_subtypes.txt", InstallAction::kCopy},
    {"rplfiles.txt", InstallAction::kCopy},
    {"mso_coverage.csv", InstallAction::kCopy},
    {"mso_paymentoptions.csv", InstallAction::kCopy},
    {"mso_lengthofcontract.csv", InstallAction::kCopy},
    {"mso_picversion.csv", InstallAction::kCopy},
    {"mso_exceptions.csv", InstallAction::kCopy},
    {"iso_bushrs.csv", InstallAction::kCopy},
    {"iso_complexity.csv", InstallAction::kCopy},
    {"mso_syscoverage.csv", InstallAction::kCopy},
    {"mso_ipsolution.csv", InstallAction::kCopy},
    {"SPR32X30.OCX", InstallAction::kCopy},
    {"enhwarexceptions.kvrfile", InstallAction::kCopy},
    {"librfc32.dll", InstallAction::kCopy},
    {"designnotesexport.dll", InstallAction::kCopy},
    {"comborule.txt", InstallAction::kCopy},
    {"eprojectservices.dll", InstallAction::kCopy},
    {"sowtc.rtf", InstallAction::kCopy},
    {"cfgapp_inst.dat", InstallAction::kVersionValues},
    {"plstadmn_inst.dat", InstallAction::kVersionValues},
    {"npl.reg", InstallAction::kMergeLoaderReg},
    {"apl.reg", InstallAction::kMergeLoaderReg},
    {"plist.zip", InstallAction::kPriceListTemplate},
    {"ZQWebServiceClient.dll", InstallAction::kCopy},
    {"ZQWebServiceClient.reg", InstallAction::kMergeReg},
    {"vcredist_x86.exe", InstallAction::kRunVcRuntime},
};

const std::vector<std::string> kModelFolders = {
    "QRS",    "PX",       "VANTA",   "BELLUM", "CORVEX", "DRAVIN",  "ELTRA",   "FOSSEN",
    "GARNET_HD", "HALVER", "ISKRA",  "JUNO_SVR", "KESTREL", "LUMEN", "MARAU",  "NORVIK",
    "ORBIS",  "PALLAS",   "RUNE_ST", "SABLE",  "TORVAL", "UMBRA",
};

bool IsPrintableAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

}  // namespace

const PackageArchive* FindArchiveByStagingName(const std::string& name) {
  for (const PackageArchive& archive : kPackageArchives) {
    if (EqualNoCase(name, archive.stagingName) || EqualNoCase(name, archive.fileName)) {
      return &archive;
    }
  }
  return nullptr;
}

const NestedArchive* FindNestedArchive(const NestedArchive* table, size_t count,
                                       const std::string& name) {
  for (size_t i = 0; i < count; ++i) {
    if (EqualNoCase(name, table[i].stagingName) || EqualNoCase(name, table[i].fileName)) {
      return &table[i];
    }
  }
  return nullptr;
}

const NestedArchive* FindInstallNested(const std::string& name) {
  return FindNestedArchive(kInstallNestedArchives, 5, name);
}

const NestedArchive* FindPriceListMember(const std::string& name) {
  return FindNestedArchive(kPriceListMembers, 3, name);
}

const InstallRow* FindInstallRow(const std::string& name) {
  for (const InstallRow& row : kInstallRows) {
    if (EqualNoCase(name, row.name)) return &row;
  }
  return nullptr;
}

const std::vector<InstallRow>& InstallRows() { return kInstallRows; }

std::string InstallRowDestination(const InstallRow& row, const std::string& name) {
  switch (row.action) {
    case InstallAction::kCopy:
      if (EqualNoCase(name, "mqenv.ini")) return "HomeDir\\bin\\MQEnv.ini";
      if (EqualNoCase(name, "weblogicenv.ini")) return "HomeDir\\bin\\WebLogicEnv.ini";
      if (EqualNoCase(name, "ZQWebServiceClient.dll")) return "<Windows>\\System32\\" + name;
      return "HomeDir\\bin\\" + name;
    case InstallAction::kCopyAndRegister:
    case InstallAction::kMergeLoaderReg:
    case InstallAction::kMergeReg:
      return "HomeDir\\bin\\" + name;
    case InstallAction::kPriceListTemplate:
      return "HomeDir\\data\\ref\\template\\" + name;
    default:
      return std::string();
  }
}

std::string InstallRowUse(const InstallRow& row, const std::string& name) {
  const std::string destination = InstallRowDestination(row, name);
  switch (row.action) {
    case InstallAction::kCopy:
    case InstallAction::kPriceListTemplate:
      return destination;
    case InstallAction::kCopyAndRegister:
      return destination + ", then registered with regsvr32";
    case InstallAction::kInstallMsi:
      return "installed with msiexec, not copied";
    case InstallAction::kVersionValues:
      return "version values into the registry, not copied";
    case InstallAction::kMergeLoaderReg:
      return "loader lines pointed at HomeDir\\bin, merged with regedit, then " + destination;
    case InstallAction::kMergeReg:
      return "merged with regedit, then " + destination;
    case InstallAction::kRunVcRuntime:
      return "run as the VC10 runtime installer, not copied";
  }
  return std::string();
}

bool InstallRowCopies(const InstallRow& row) { return !InstallRowDestination(row, "x").empty(); }

char InstallRowCategory(const InstallRow& row) {
  if (row.action == InstallAction::kPriceListTemplate) return 'P';
  return InstallRowCopies(row) ? 'I' : 0;
}

std::string ModelFolderForArchive(const std::string& fileName) {
  const size_t dot = fileName.find('.');
  std::string stem = dot == std::string::npos ? std::string() : fileName.substr(0, dot);
  if (!stem.empty() && stem.back() >= '1' && stem.back() <= '9') stem.pop_back();
  if (stem.empty()) return std::string();
  for (const std::string& folder : kModelFolders) {
    if (EqualNoCase(stem, folder)) return folder;
  }
  return std::string();
}

const std::vector<std::string>& ModelFolders() { return kModelFolders; }

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

std::string TagKey(char category, const std::string& name) {
  return std::string(1, category) + "|" + UpperAscii(name);
}

std::string NameProblem(const std::string& zipName) {
  if (!IsPrintableAscii(zipName)) {
    return "holds characters other than printable ASCII, which the installer would read in "
           "another code page";
  }
  std::string relative;
  bool folder = false;
  if (zipName.find('\\') != std::string::npos || !zipNameToRelativePath(zipName, &relative, &folder)) {
    return "is a name Windows cannot hold (a reserved name, one of \\<>:\"|?*, or a blank or dot "
           "at the end)";
  }
  return std::string();
}
