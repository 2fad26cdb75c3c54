#include "deploy/install_files.h"

#include <windows.h>

#include <cstdio>

#include "env/package_paths.h"
#include "archive/folder_tree.h"
#include "archive/unpack_steps.h"
#include "archive/work_dirs.h"
#include "deploy/bookkeeping.h"
#include "deploy/deploy_copy.h"
#include "deploy/prerequisite_installers.h"
#include "env/home_dir.h"
#include "env/registry_path.h"
#include "framework/known_folders.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

namespace {

// What the walk does with an entry of a given name.
enum class Action {
  CopyToBin,         // DeployEntry into HomeDir\bin under the name as found
  InstallMsxml,      // msiexec, no copy
  InstallSoap,       // msiexec, no copy
  CopyAndRegister,   // DeployEntry into HomeDir\bin, then regsvr32
  CopyAsMqEnv,       // DeployEntry as HomeDir\bin\MQEnv.ini
  CopyAsWebLogicEnv, // DeployEntry as HomeDir\bin\WebLogicEnv.ini
  CfgAppVersion,     // version values, no copy
  PlstAdmnVersion,   // version values, no copy
  MergeLoaderReg,    // loader lines rewritten, merged, then DeployEntry into bin
  PriceListArchive,  // into HomeDir\data\ref\template, category P
  CopyToSystem32,    // DeployEntry into <Windows>\System32
  MergeReg,          // merged as shipped, then DeployEntry into bin
  RunVcRuntime,      // the runtime installer, no copy
};

struct Row {
  const char* name;
  Action action;
};

// Tested in this order; the names are distinct, so at most one row matches.
const Row kRows[] = {
    {"amqclchl.tab", Action::CopyToBin},
    {"msxml.msi", Action::InstallMsxml},
    {"soapsdk.msi", Action::InstallSoap},
    {"kvrsoapheaderhandler.dll", Action::CopyToBin},
    {"kvrprcimpexp.dll", Action::CopyAndRegister},
    {"mqenv.ini", Action::CopyAsMqEnv},
    {"weblogicenv.ini", Action::CopyAsWebLogicEnv},
    {"plstadmn.rn", Action::CopyToBin},
    {"qel.mdb", Action::CopyToBin},
    // The application files.
    {"qelframework.dll", Action::CopyToBin},
    {"qelorderwork.dll", Action::CopyToBin},
    {"qelsapwork.dll", Action::CopyToBin},
    {"qelpricework.dll", Action::CopyToBin},
    {"inetwh16.dll", Action::CopyToBin},
    {"inetwh32.dll", Action::CopyToBin},
    {"tqconfig.dll", Action::CopyToBin},
    {"promotions.dll", Action::CopyToBin},
    {"actsafe.reg", Action::CopyToBin},
    {"soa.txt", Action::CopyToBin},
    {"currexchg.txt", Action::CopyToBin},
    {"custspdiscounttable.txt", Action::CopyToBin},
    {"product_subtypes.txt", Action::CopyToBin},
    {"rplfiles.txt", Action::CopyToBin},
    {"mso_coverage.csv", Action::CopyToBin},
    {"mso_paymentoptions.csv", Action::CopyToBin},
    {"mso_lengthofcontract.csv", Action::CopyToBin},
    {"mso_picversion.csv", Action::CopyToBin},
    {"mso_exceptions.csv", Action::CopyToBin},
    {"iso_bushrs.csv", Action::CopyToBin},
    {"iso_complexity.csv", Action::CopyToBin},
    {"mso_syscoverage.csv", Action::CopyToBin},
    {"mso_ipsolution.csv", Action::CopyToBin},
    {"SPR32X30.OCX", Action::CopyToBin},
    {"enhwarexceptions.kvrfile", Action::CopyToBin},
    {"librfc32.dll", Action::CopyToBin},
    {"designnotesexport.dll", Action::CopyToBin},
    {"comborule.txt", Action::CopyToBin},
    {"eprojectservices.dll", Action::CopyToBin},
    {"sowtc.rtf", Action::CopyToBin},
    // End of the application files.
    {"cfgapp_inst.dat", Action::CfgAppVersion},
    {"plstadmn_inst.dat", Action::PlstAdmnVersion},
    {"npl.reg", Action::MergeLoaderReg},
    {"apl.reg", Action::MergeLoaderReg},
    {"plist.zip", Action::PriceListArchive},
    {"ZQWebServiceClient.dll", Action::CopyToSystem32},
    {"ZQWebServiceClient.reg", Action::MergeReg},
    {"vcredist_x86.exe", Action::RunVcRuntime},
};

const char kVersionKeyPath[] = "\\Software\\QelConfigurator\\CfgApp\\Version";
constexpr DWORD kVersionBuffer = 32;

const Row* FindRow(const std::string& name) {
  for (const Row& row : kRows) {
    if (EqualsNoCase(name, row.name)) return &row;
  }
  return nullptr;
}

// Copies one "Version" key of a version file into the registry when present.
void CopyVersionValue(const std::string& source, const char* iniKey, const char* valueName) {
  char text[kVersionBuffer] = {};
  GetPrivateProfileStringA("Version", iniKey, "", text, kVersionBuffer, source.c_str());
  if (text[0] != '\0') RegWriteString(HKEY_LOCAL_MACHINE, kVersionKeyPath, valueName, text);
}

void DeployPriceListArchive(const std::string& name, const std::string& source) {
  const std::string folder = GetHomeDir("\\data\\ref") + "\\template";
  MakeDirPath(folder);
  const std::string destination = folder + "\\" + name;
  if (!DeployCopy(source, destination)) return;
  WriteTrace(Format("Copied %s to %s", source.c_str(), destination.c_str()));
  RecordDeployedFile('P', name, "", PackageTagPath);
  WriteTrace(Format("After tag writing for %s", name.c_str()));
}

std::string System32Path(const std::string& name) {
  const std::string windows = WindowsFolder();
  return windows.empty() ? std::string() : JoinPath(JoinPath(windows, "System32"), name);
}

void DispatchEntry(const std::string& name) {
  const Row* row = FindRow(name);
  if (!row) return;
  const std::string source = InstallWorkDir + "\\" + name;
  const std::string inBin = GetHomeDir("\\bin\\") + name;
  switch (row->action) {
    case Action::CopyToBin:
      DeployEntry(name, source, inBin);
      break;
    case Action::InstallMsxml:
      RunMsiInstall(source, kMsxmlTexts);
      break;
    case Action::InstallSoap:
      RunMsiInstall(source, kSoapTexts);
      break;
    case Action::CopyAndRegister:
      DeployEntry(name, source, inBin);
      RegisterCopiedServer(inBin);
      break;
    case Action::CopyAsMqEnv:
      DeployEntry(name, source, GetHomeDir("\\bin\\MQEnv.ini"));
      break;
    case Action::CopyAsWebLogicEnv:
      DeployEntry(name, source, GetHomeDir("\\bin\\WebLogicEnv.ini"));
      break;
    case Action::CfgAppVersion:
      CopyVersionValue(source, "Target_Ver", "CfgApp_Version");
      CopyVersionValue(source, "QEL_Ver", "QEL_Version");
      break;
    case Action::PlstAdmnVersion:
      CopyVersionValue(source, "Target_Ver", "PlstAdmn_Version");
      CopyVersionValue(source, "QEL_Ver", "QEL_Version");
      break;
    case Action::MergeLoaderReg:
      MergeLoaderRegFile(source);
      DeployEntry(name, source, inBin);
      break;
    case Action::PriceListArchive:
      DeployPriceListArchive(name, source);
      break;
    case Action::CopyToSystem32:
      DeployEntry(name, source, System32Path(name));
      break;
    case Action::MergeReg:
      MergeRegFile(source);
      DeployEntry(name, source, inBin);
      break;
    case Action::RunVcRuntime:
      RunVcRuntimeInstall(source);
      break;
  }
}

}  // namespace

bool DeployEntry(const std::string& name, const std::string& source,
                 const std::string& destination) {
  // A copy that failed is not recorded as deployed.
  if (!DeployCopy(source, destination)) return false;
  RecordDeployedFile('I', name, destination, PackageTagPath);
  WriteTrace(Format("After copy %s to %s", source.c_str(), destination.c_str()));
  return true;
}

bool DeployInstallFiles() {
  WIN32_FIND_DATAA found = {};
  // Without a work folder (its unpack step could not form one) there is nothing
  // to walk; an empty path would otherwise search the root of the drive.
  ScopedFind search;
  if (!InstallWorkDir.empty()) {
    search.reset(FindFirstFileA((InstallWorkDir + "\\*.*").c_str(), &found));
  }
  if (search) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      DispatchEntry(name);
    } while (FindNextFileA(search.get(), &found));
  }
  search.reset();
  FinishInstallFiles();
  ConsoleLine("Copied install files.");
  return true;
}
