/*
 * Fills the shared folders first, since the component table points at their members, and registers
 * only after the copy steps.
 */
#include "register/trilogy_upgrade.h"

#include "register/registration_queue.h"
#include "register/trilogy_components.h"
#include "register/trilogy_folders.h"

void UpgradeTrilogyRuntime() {
  TrilogyFolders = ReadTrilogyFolders();
  RegistrationQueue queue;
  for (const TrilogyComponent& component : kTrilogyComponents) {
    CopyTrilogyComponent(component, queue);
  }
  RegisterQueuedFiles(queue);
}
