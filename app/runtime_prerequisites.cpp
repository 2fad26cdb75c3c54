#include "app/runtime_prerequisites.h"

#include <windows.h>
#include <io.h>

#include "framework/file_status.h"
#include "framework/message_box.h"
#include "framework/strings.h"
#include "trace/install_trace.h"

namespace {

struct RuntimeLibrary {
  const char* file;
  const char* missing;
};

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
  char systemDir[2048] = {};
  GetSystemDirectoryA(systemDir, 2047);
  for (const RuntimeLibrary& library : kRuntimeLibraries) {
    std::string path = Format("%s\\%s", systemDir, library.file);
    if (!PathExists(path)) {
      WriteTrace(library.missing);
      ShowMessageBox(library.missing, MB_OK, kBoxTracedByCaller);
      return false;
    }
  }
  return true;
}
