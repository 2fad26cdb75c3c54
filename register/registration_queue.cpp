/*
 * Entries gather in a map from path to extension, and a single pass walks it, picks a method for
 * each entry and reports the outcome. The extension stored at queuing time decides the method; the
 * path is split again only for a DLL, whose file name matters too. A failed entry does not stop
 * those after it.
 */
#include "register/registration_queue.h"

#include <mbstring.h>

#include "framework/strings.h"
#include "register/assembly_registration.h"
#include "register/com_registration.h"
#include "register/path_parts.h"
#include "trace/console_report.h"

namespace {

bool Register(QueuedRegistration how, const std::string& path) {
  switch (how) {
    case QueuedRegistration::kServer: return RegisterServer(path);
    case QueuedRegistration::kAssembly: return RegisterAssembly(path);
    case QueuedRegistration::kTypeLibrary: return RegisterTypeLibrary(path);
    case QueuedRegistration::kOwnSwitch: return RunServerSwitch(path, "/regserver");
    case QueuedRegistration::kNone: break;
  }
  return false;
}

}  // namespace

bool RegistrationPathOrder::operator()(const std::string& a, const std::string& b) const {
  return _mbscmp(reinterpret_cast<const unsigned char*>(a.c_str()),
                 reinterpret_cast<const unsigned char*>(b.c_str())) < 0;
}

void QueueRegistration(RegistrationQueue& queue, const std::string& path) {
  // Queuing twice is harmless: sbwiz32.dll in Lib can be queued both before and after its copy,
  // and the second call only writes ".dll" again.
  queue[path] = PathExtension(path);
}

QueuedRegistration QueuedRegistrationFor(const std::string& path, const std::string& extension) {
  if (EqualsNoCase(extension, ".DLL")) {
    const std::string name = PathFileName(path);
    // The named DLLs must be tested before the general return below, which would send them to
    // regsvr32.
    if (EqualsNoCase(name, "ZEDadid.dll")) return QueuedRegistration::kAssembly;
    if (EqualsNoCase(name, "ZAZAvid.dll") || EqualsNoCase(name, "ModelObjects.dll")) {
      return QueuedRegistration::kNone;
    }
    return QueuedRegistration::kServer;
  }
  if (EqualsNoCase(extension, ".OCX")) return QueuedRegistration::kServer;
  if (EqualsNoCase(extension, ".TLB")) return QueuedRegistration::kTypeLibrary;
  if (EqualsNoCase(extension, ".EXE")) return QueuedRegistration::kOwnSwitch;
  return QueuedRegistration::kNone;
}

void RegisterQueuedFiles(const RegistrationQueue& queue) {
  for (const auto& entry : queue) {
    const std::string& path = entry.first;
    QueuedRegistration how = QueuedRegistrationFor(path, entry.second);
    // Skipped before Register, whose false for kNone would be reported as a failure.
    if (how == QueuedRegistration::kNone) continue;
    if (Register(how, path)) {
      ConsoleLine("Register file: " + path);
      continue;
    }
    ConsoleRunFailure("Failed to Register file: " + path, "could not register " + path);
  }
}
