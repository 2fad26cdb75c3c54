#include "settings/user_group.h"

#include <lm.h>

#include "framework/known_folders.h"
#include "framework/paths.h"
#include "framework/scoped_handles.h"
#include "trace/install_trace.h"

namespace {

const char kGroupName[] = "mqm";

LocalGroupAddFunction g_localGroupAdd = nullptr;

// NETAPI32.DLL of the system folder, never one found by the search order.
ScopedModule LoadNetApi() {
  const std::string folder = SystemFolder();
  if (folder.empty()) return ScopedModule();
  return ScopedModule(LoadLibraryA(JoinPath(folder, "netapi32.dll").c_str()));
}

}  // namespace

std::string UserGroupTraceEntry(DWORD result) {
  switch (result) {
    case NERR_Success: return "Successfully added user group mqm";
    case ERROR_ACCESS_DENIED: return "Unable to add user group. Reason: Access Denied.";
    case ERROR_ALIAS_EXISTS:
    case NERR_GroupExists: return "User group already exists.";
    case NERR_NotPrimary: return "Unable to add user group. Reason: Not allowed.";
    case NERR_InvalidComputer: return "Unable to add user group. Reason: Invalid Computer.";
    default: return std::string();
  }
}

LocalGroupAddFunction SetLocalGroupAdd(LocalGroupAddFunction function) {
  LocalGroupAddFunction previous = g_localGroupAdd;
  g_localGroupAdd = function;
  return previous;
}

bool MessageQueueGroupMissing() {
  using GetInfoFunction = DWORD(WINAPI*)(LPCWSTR, LPCWSTR, DWORD, LPBYTE*);
  using FreeFunction = DWORD(WINAPI*)(LPVOID);
  ScopedModule library = LoadNetApi();
  if (!library) return false;
  auto getInfo = reinterpret_cast<GetInfoFunction>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "NetLocalGroupGetInfo")));
  auto release = reinterpret_cast<FreeFunction>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "NetApiBufferFree")));
  if (getInfo == nullptr || release == nullptr) return false;
  WCHAR name[16] = {};
  MultiByteToWideChar(CP_ACP, 0, kGroupName, -1, name, 16);
  LPBYTE info = nullptr;
  const DWORD result = getInfo(nullptr, name, 0, &info);
  if (info != nullptr) release(info);
  return result == NERR_GroupNotFound || result == ERROR_NO_SUCH_ALIAS;
}

void CreateMessageQueueGroup() {
  WCHAR name[16] = {};
  // The length -1 converts the terminating null as well, so "mqm" takes 4 of the 16 elements; a
  // longer name must fit together with its null.
  MultiByteToWideChar(CP_ACP, 0, kGroupName, -1, name, 16);
  LOCALGROUP_INFO_0 group = {};
  group.lgrpi0_name = name;

  // Declared outside the `if` so that the library stays loaded until `add` has returned.
  ScopedModule library;
  LocalGroupAddFunction add = g_localGroupAdd;
  if (add == nullptr) {
    library = LoadNetApi();
    if (!library) return;
    add = reinterpret_cast<LocalGroupAddFunction>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "NetLocalGroupAdd")));
    if (add == nullptr) return;
  }
  DWORD result = add(nullptr, 0, reinterpret_cast<LPBYTE>(&group), nullptr);
  std::string entry = UserGroupTraceEntry(result);
  if (!entry.empty()) WriteTrace(entry);
}
