// The registration queue of the Trilogy runtime upgrade and its registration
// pass. The copy steps queue each file that needs registering after its copy;
// RegisterQueuedFiles then registers them all, once each, choosing the method by
// the file's extension and, for DLLs, by a few names.
#pragma once

#include <map>
#include <string>

// Byte-wise, case-sensitive order of paths (multibyte-aware): two paths that
// differ only in letter case are two entries; "C:\Trilogy\Lib" sorts before
// "C:\Trilogy\engsvr".
struct RegistrationPathOrder {
  bool operator()(const std::string& a, const std::string& b) const;
};

// Full path of a deployed file -> its extension as the path splitter gives it.
using RegistrationQueue = std::map<std::string, std::string, RegistrationPathOrder>;

// Sets the queue's entry for `path` to the path's extension; a path already
// queued keeps its one entry.
void QueueRegistration(RegistrationQueue& queue, const std::string& path);

// What the pass does with one queued file.
enum class QueuedRegistration {
  kNone,          // no line either: other extensions, ZAZAvid.dll, ModelObjects.dll
  kServer,        // regsvr32: other DLLs and every OCX
  kAssembly,      // regasm /codebase: ZEDadid.dll
  kTypeLibrary,   // in process: TLB
  kOwnSwitch,     // the program's own /regserver: EXE
};

// The rule for one entry; extension and name compare without regard to case.
QueuedRegistration QueuedRegistrationFor(const std::string& path, const std::string& extension);

// Registers every entry in the queue's order. Each registration but the silent
// ones prints "Register file: <path>" when it was done and "Failed to Register
// file: <path>" otherwise; a failure is also traced and recorded for the run.
void RegisterQueuedFiles(const RegistrationQueue& queue);
