/*
 * Walks a fixed table of DLL names, joins each to the system folder's path and stops at the first
 * that is not found, so one call reports at most one library. It loads none of them.
 */
#include "app/runtime_prerequisites.h"

#include <windows.h>
#include <io.h>

#include "framework/file_status.h"
#include "framework/known_folders.h"
#include "framework/message_box.h"
#include "framework/paths.h"
#include "trace/install_trace.h"

namespace {

struct RuntimeLibrary {
  const char* file;
  const char* missing;
};

// The order decides what is reported: with msvcp60.dll and mfc42.dll both missing, the text for
// msvcp60.dll appears, and mfc42.dll is named by a later check, once the first is there.
const RuntimeLibrary kRuntimeLibraries[] = {
    {"msvcrt40.dll", "VC++ 4.x CRT Runtime library missing. Please contact Tesmarq IT Support Helpdesk."},
    {"msvcp50.dll", "VC++ 5.0 Runtime library missing. Please contact Tesmarq IT Support Helpdesk."},
    {"msvcp60.dll", "VC++ 6.0 Runtime library missing. Please contact Tesmarq IT Support Helpdesk."},
    {"mfc42.dll", "VC++ 6.0 MFC Runtime library missing. Please contact Tesmarq IT Support Helpdesk."},
    {"msvbvm50.dll", "VB 5.0 Runtime library missing. Please contact Tesmarq IT Support Helpdesk."},
    {"msvbvm60.dll", "VB 6.0 Runtime library missing. Please contact Tesmarq IT Support Helpdesk."},
    {"msjet40.dll", "MS Jet 4.0 Runtime library missing. Please contact Tesmarq IT Support Helpdesk."},
};

}  // namespace

bool CheckRuntimePrerequisites() {
  // Without the system folder no library can be found there: the first one
  // counts as missing.
  const std::string systemFolder = SystemFolder();
  for (const RuntimeLibrary& library : kRuntimeLibraries) {
    const std::string path = systemFolder.empty() ? std::string() : JoinPath(systemFolder, library.file);
    if (!PathExists(path)) {
      WriteTrace(library.missing);
      // The text went into the trace just above, which the last argument tells the box.
      ShowMessageBox(library.missing, MB_OK, kBoxTracedByCaller);
      return false;
    }
  }
  return true;
}
