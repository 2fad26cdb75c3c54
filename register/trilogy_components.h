// The six Trilogy runtime components and the step that brings one of them from
// its work folder into its installed folder: for every file, the old copy's
// registration undone (by kind and name), the new file copied over it and
// recorded, and the file queued for the registration pass that follows the six
// steps. The rules per kind and name are the tables in the .cpp.
#pragma once

#include <string>

#include "register/registration_queue.h"

// Which column of the unregister and queue rules a component follows.
enum class TrilogyRuleSet {
  kCommon,       // EngSvr, SCBackbone, SCDiagramServer, SCFormServer
  kLib,          // Lib
  kDuDudazuDod,  // DUDudazuDod
};

struct TrilogyComponent {
  const std::string* workDir;      // the unpacked archive (unpack steps)
  const std::string* destination;  // its member of TrilogyFolders
  char category;                   // bookkeeping letter
  const char* startLine;
  const char* endLine;
  bool createDestination;  // the folder is made (with its parents) before each file
  bool traceBeforeCopy;    // "Before copy %s to %s" before each copy
  bool checkOldOcx;        // an OCX is unregistered only when its old copy exists
  TrilogyRuleSet rules;
};

// In the order the upgrade runs them: DUDudazuDod, EngSvr, Lib, SCBackbone,
// SCDiagramServer, SCFormServer.
extern const TrilogyComponent kTrilogyComponents[6];

// What happens to the old copy of a file before it is replaced.
enum class TrilogyUnregister {
  kNone,
  kServerQueueIfStarted,  // DLL with an old copy: regsvr32 -u; queued when regsvr32
                          // could be started, whatever it answered; no line
  kServerWithLine,        // OCX: regsvr32 -u; "Unregister file: " / "Failed to Unregister file: "
  kNoOldCopyFailed,       // OCX without an old copy where that is checked (Lib): no regsvr32;
                          // "Failed to Unregister file: "
  kAssemblyAndQueue,      // ZEDadid.dll (Lib): regasm /unregister; queued either way; no line
  kTypeLibraryWithLine,   // sbengine.tlb: its registration removed; a line as for an OCX
  kUnregSwitch,           // engsrv.exe: "<path> /unreg"; no line
  kUnregserverSwitch,     // DUDudazuDod.exe (Lib): "<path> -unregserver"; no line
};

// The unregister rule for a file name (as found) in a component, with or
// without an old copy at its destination.
TrilogyUnregister TrilogyUnregisterFor(const TrilogyComponent& component, const std::string& name,
                                       bool oldCopyExists);
// Whether the queue rules queue the file after its copy (the unregister rules
// may queue it as well).
bool TrilogyQueuedAfterCopy(const TrilogyComponent& component, const std::string& name);

// Runs one component step with the run's queue. Console: the START line, a dot
// per entry of the work folder (unregister lines between them), a line end and
// the END line, none of them traced. Each copy is traced "After copy
// %s to %s", or "Could not copy %s to %s" and recorded as a failure of the run;
// files only are copied, so a sub-folder of the work folder is such a failure
// and what stands at its destination stays as it is. A destination folder that
// TrilogyFolderUsable refuses gets nothing: no unregistration, no copy, no
// queue entry.
void CopyTrilogyComponent(const TrilogyComponent& component, RegistrationQueue& queue);
