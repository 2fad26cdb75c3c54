#include "deploy/price_list_load.h"

#include <windows.h>
#include <io.h>

#include "archive/folder_tree.h"
#include "archive/package_contract.h"
#include "archive/unpack_steps.h"
#include "archive/work_dirs.h"
#include "deploy/deploy_copy.h"
#include "env/home_dir.h"
#include "framework/command_line.h"
#include "framework/file_status.h"
#include "framework/paths.h"
#include "framework/program_bounds.h"
#include "framework/strings.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/program_runs.h"

namespace {

const char kLoader[] = "qeldownload.exe";

// A file of the price-list work folder; empty when the folder was never formed,
// so that nothing is looked for in the current folder.
std::string WorkFile(const std::string& name) {
  return PriceListWorkDir.empty() ? std::string() : JoinPath(PriceListWorkDir, name);
}

// The loader the application itself uses, HomeDir\bin\qeldownload.exe, when it
// is there; otherwise empty, and the system's search order finds the loader.
std::string InstalledLoader() {
  const std::string bin = GetHomeDir("\\bin");
  if (bin.empty()) return std::string();
  const std::string path = JoinPath(bin, kLoader);
  return GetPathKind(path) == PathKind::kFile ? path : std::string();
}

// The template price list, for the application's own use; nothing is traced
// when it was copied.
void PlaceTemplate() {
  for (const TreeCopy& copy : PriceListTemplateCopies()) {
    MakeDirPath(copy.destination.substr(0, copy.destination.rfind('\\')));
    DeployCopy(copy.source, copy.destination);
  }
}

// One price list: `name` copied to `prepared` beside it, then the loader run on
// the copy until it ends.
void LoadOne(const std::string& name, const std::string& prepared,
             std::string (*command)(const std::string&)) {
  const std::string source = WorkFile(name);
  if (!PathExists(source)) {
    ConsoleLine("No " + name + " file found!");
    WriteTrace(Format("No %s file found: %s", name.c_str(), source.c_str()));
    return;
  }
  const std::string copy = WorkFile(prepared);
  if (!DeployCopy(source, copy)) return;
  const std::string line = command(copy);
  // The START and END lines are for the console only.
  ConsoleLine("START: Running pricelist load application.");
  // Named without a folder on its command line; its lookup is part of the
  // package's contract: HomeDir\bin first, then the system's search order.
  const ProcessResult result = RunBoundedProgram(InstalledLoader(), line, kPriceListLoaderBoundMs);
  ConsoleLine("END: Running pricelist load application.");
  if (result.started) WriteTrace(Format("After system call %s", line.c_str()));
  // The loader answers 0 when it loaded the list.
  ReportProgramAnswer(line, result, ExitCodes::kZeroOnly);
}

}  // namespace

std::vector<TreeCopy> PriceListTemplateCopies() {
  const std::string name = GetPriceListMember(PriceListMemberId::kTemplate).fileName;
  const std::string source = WorkFile(name);
  const std::string ref = GetHomeDir("\\data\\Ref");
  // No home folder, no Ref folder: never one in the current folder.
  if (!PathExists(source) || ref.empty()) return {};
  return {{source, JoinPath(JoinPath(ref, "template"), name)}};
}

std::string NplLoaderCommand(const std::string& archivePath) {
  return std::string(kLoader) + " -I " + QuoteCommandArg(archivePath);
}

std::string AplLoaderCommand(const std::string& archivePath) {
  return std::string(kLoader) + " -I -Y " + QuoteCommandArg(archivePath);
}

void LoadPriceLists() {
  ConsoleLine("Processing plist files.");
  PlaceTemplate();
  LoadOne(GetPriceListMember(PriceListMemberId::kNpl).fileName, "nplfull.zip", NplLoaderCommand);
  LoadOne(GetPriceListMember(PriceListMemberId::kApl).fileName, "aplfull.zip", AplLoaderCommand);
}
