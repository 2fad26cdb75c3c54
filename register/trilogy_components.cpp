#include "register/trilogy_components.h"

#include <windows.h>
#include <io.h>

#include "archive/package_contract.h"
#include "archive/unpack_steps.h"
#include "archive/work_dirs.h"
#include "deploy/bookkeeping.h"
#include "deploy/deploy_copy.h"
#include "env/package_paths.h"
#include "framework/file_status.h"
#include "framework/folder_walker.h"
#include "framework/paths.h"
#include "framework/strings.h"
#include "register/assembly_registration.h"
#include "register/com_registration.h"
#include "register/path_parts.h"
#include "register/trilogy_folders.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

const TrilogyComponent kTrilogyComponents[6] = {
    {&SbwizsrvWorkDir, &TrilogyFolders.duDudazuDod, kSbwizsrvCategory,
     "START: Copying Trilogy DUDudazuDod files...", "END: Copying Trilogy DUDudazuDod files...",
     true, false, false, TrilogyRuleSet::kDuDudazuDod},
    {&EngsvrWorkDir, &TrilogyFolders.engSvr, kEngsvrCategory,
     "START: Copying Trilogy EngSvr files...", "END: Copying Trilogy EngSvr files...",
     false, false, false, TrilogyRuleSet::kCommon},
    {&LibWorkDir, &TrilogyFolders.lib, kLibCategory, "START: Copying Trilogy Lib files...",
     "END: Copying Trilogy Lib files...", false, true, true, TrilogyRuleSet::kLib},
    {&ScbkboneWorkDir, &TrilogyFolders.scBackbone, kScbkboneCategory,
     "START: Copying Trilogy SCBackbone files...", "END: Copying Trilogy SCBackbone files...",
     false, false, false, TrilogyRuleSet::kCommon},
    {&ScdgmsvrWorkDir, &TrilogyFolders.scDiagramServer, kScdgmsvrCategory,
     "START: Copying Trilogy SCDiagramServer files...",
     "END: Copying Trilogy SCDiagramServer files...", false, false, false,
     TrilogyRuleSet::kCommon},
    {&ScfrmsvrWorkDir, &TrilogyFolders.scFormServer, kScfrmsvrCategory,
     "START: Copying Trilogy SCFormServer files...", "END: Copying Trilogy SCFormServer files...",
     false, false, false, TrilogyRuleSet::kCommon},
};

namespace {

// Rule-set masks of the tables.
constexpr unsigned kCommon = 1;
constexpr unsigned kLib = 2;
constexpr unsigned kDud = 4;
constexpr unsigned kAll = kCommon | kLib | kDud;

unsigned MaskOf(TrilogyRuleSet rules) {
  switch (rules) {
    case TrilogyRuleSet::kCommon: return kCommon;
    case TrilogyRuleSet::kLib: return kLib;
    case TrilogyRuleSet::kDuDudazuDod: return kDud;
  }
  return 0;
}

struct UnregisterRule {
  const char* extension;
  const char* name;  // nullptr: any name of the kind
  unsigned ruleSets;
  TrilogyUnregister action;
};

// The first rule whose kind, name and rule set match applies; none: nothing.
const UnregisterRule kUnregisterRules[] = {
    {".DLL", "ZEDadid.dll", kLib, TrilogyUnregister::kAssemblyAndQueue},
    {".DLL", nullptr, kAll, TrilogyUnregister::kServerQueueIfStarted},
    {".OCX", nullptr, kAll, TrilogyUnregister::kServerWithLine},
    {".TLB", "sbengine.tlb", kAll, TrilogyUnregister::kTypeLibraryWithLine},
    {".EXE", "engsrv.exe", kCommon | kLib, TrilogyUnregister::kUnregSwitch},
    {".EXE", "DUDudazuDod.exe", kLib, TrilogyUnregister::kUnregserverSwitch},
};

struct QueueRule {
  const char* extension;
  const char* name;  // nullptr: any name of the kind
  unsigned ruleSets;
};

// A file is queued after its copy when one of these matches (a DLL otherwise
// only by the unregister rules).
const QueueRule kQueueRules[] = {
    {".DLL", "sbwiz32.dll", kLib},
    {".OCX", nullptr, kAll},
    {".TLB", "sbengine.tlb", kAll},
    {".EXE", "engsrv.exe", kCommon | kLib},
    {".EXE", "DUDudazuDod.exe", kLib | kDud},
};

template <typename Rule>
bool Matches(const Rule& rule, const TrilogyComponent& component, const std::string& name) {
  return (rule.ruleSets & MaskOf(component.rules)) != 0 &&
         EqualsNoCase(PathExtension(name), rule.extension) &&
         (rule.name == nullptr || EqualsNoCase(name, rule.name));
}

void ReportUnregistered(bool done, const std::string& destination) {
  ConsoleLine((done ? "Unregister file: " : "Failed to Unregister file: ") + destination);
}

// Undoes the old copy's registration; waits for every program it starts, so
// that the copy never races an unregistration still holding the old file.
void UnregisterOldCopy(const TrilogyComponent& component, const std::string& name,
                       const std::string& destination, RegistrationQueue& queue) {
  switch (TrilogyUnregisterFor(component, name, PathExists(destination))) {
    case TrilogyUnregister::kNone:
      break;
    case TrilogyUnregister::kServerQueueIfStarted:
      // Queued whatever the unregistration answered: the registration pass then
      // says whether the new copy was registered.
      if (RunRegsvr32(destination, ServerAction::kUnregister).started) {
        QueueRegistration(queue, destination);
      }
      break;
    case TrilogyUnregister::kServerWithLine:
      ReportUnregistered(UnregisterServer(destination), destination);
      break;
    case TrilogyUnregister::kNoOldCopyFailed:
      ReportUnregistered(false, destination);
      break;
    case TrilogyUnregister::kAssemblyAndQueue:
      UnregisterAssembly(destination);
      QueueRegistration(queue, destination);
      break;
    case TrilogyUnregister::kTypeLibraryWithLine:
      ReportUnregistered(UnregisterTypeLibrary(destination), destination);
      break;
    case TrilogyUnregister::kUnregSwitch:
      RunServerSwitch(destination, "/unreg");
      break;
    case TrilogyUnregister::kUnregserverSwitch:
      RunServerSwitch(destination, "-unregserver");
      break;
  }
}

void CopyEntry(const TrilogyComponent& component, const std::string& name,
               RegistrationQueue& queue) {
  if (component.createDestination) MakeDirPath(*component.destination);
  const std::string source = JoinPath(*component.workDir, name);
  const std::string destination = JoinPath(*component.destination, name);
  UnregisterOldCopy(component, name, destination, queue);
  ConsoleWrite(".", true);
  if (component.traceBeforeCopy) {
    WriteTrace(Format("Before copy %s to %s", source.c_str(), destination.c_str()));
  }
  // Files only: a sub-folder of the work folder is a failed copy, and so is a
  // file whose destination is a folder; neither touches the destination. A
  // file whose copy failed is still queued below: an old copy that was
  // unregistered is registered again rather than left unregistered.
  if (DeployFileCopy(source, destination)) {
    RecordDeployedFile(component.category, name, destination, PackageTagPath);
    WriteTrace(Format("After copy %s to %s", source.c_str(), destination.c_str()));
  }
  if (TrilogyQueuedAfterCopy(component, name)) QueueRegistration(queue, destination);
}

}  // namespace

TrilogyUnregister TrilogyUnregisterFor(const TrilogyComponent& component, const std::string& name,
                                       bool oldCopyExists) {
  for (const UnregisterRule& rule : kUnregisterRules) {
    if (!Matches(rule, component, name)) continue;
    // Without an old copy a DLL has nothing to undo, and an OCX in a component
    // that checks for it counts as failed without regsvr32.
    if (!oldCopyExists && rule.action == TrilogyUnregister::kServerQueueIfStarted) {
      return TrilogyUnregister::kNone;
    }
    if (!oldCopyExists && rule.action == TrilogyUnregister::kServerWithLine &&
        component.checkOldOcx) {
      return TrilogyUnregister::kNoOldCopyFailed;
    }
    return rule.action;
  }
  return TrilogyUnregister::kNone;
}

bool TrilogyQueuedAfterCopy(const TrilogyComponent& component, const std::string& name) {
  for (const QueueRule& rule : kQueueRules) {
    if (Matches(rule, component, name)) return true;
  }
  return false;
}

void CopyTrilogyComponent(const TrilogyComponent& component, RegistrationQueue& queue) {
  // The START and END lines are for the console only; the trace gets the copies.
  ConsoleLine(component.startLine);
  FolderWalker walker(*component.workDir);
  // Nothing is unregistered or copied in a folder that no installation may
  // have; a step with nothing to copy does not ask.
  if (walker.State() != WalkState::kEnded && !TrilogyFolderUsable(component.destination)) {
    walker.Close();
  }
  for (; walker.State() != WalkState::kEnded; walker.Next()) {
    CopyEntry(component, walker.Name(), queue);
  }
  ConsoleWrite("\n");
  ConsoleLine(component.endLine);
}
