// The message-queue user group: makes sure the local Windows group "mqm" exists,
// through NetLocalGroupAdd of the system's NETAPI32.DLL (loaded by its full
// path in the system folder), and records the outcome in the install trace.
// Nothing is shown and the run always goes on.
#pragma once

#include <windows.h>

#include <string>

// NetLocalGroupAdd's shape: server (null: this computer), level, the group
// record, the index of a faulty parameter.
using LocalGroupAddFunction = DWORD(WINAPI*)(LPCWSTR server, DWORD level, LPBYTE buffer,
                                             LPDWORD parameterError);

// The step: adds "mqm" at level 0 (name only) and traces the entry of the
// result. No entry when the library or its function is missing.
void CreateMessageQueueGroup();

// Whether the system says there is no such group (NetLocalGroupGetInfo), so
// that the step would add it; false when it is there or cannot be asked.
bool MessageQueueGroupMissing();

// The trace entry for a result of NetLocalGroupAdd; empty for results that
// have none.
std::string UserGroupTraceEntry(DWORD result);

// Replaces the call for tests; null puts the system's back. Returns the one
// in place before.
LocalGroupAddFunction SetLocalGroupAdd(LocalGroupAddFunction function);
