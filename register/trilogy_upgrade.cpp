#include "register/trilogy_upgrade.h"

#include "framework/folder_walker.h"
#include "framework/paths.h"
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

std::vector<TreeCopy> TrilogyRuntimeCopies() {
  const TrilogyFolderSet folders = ReadTrilogyFolders();
  std::vector<TreeCopy> copies;
  for (const TrilogyComponent& component : kTrilogyComponents) {
    FolderWalker walker(*component.workDir);
    if (walker.State() == WalkState::kEnded ||
        !TrilogyFolderAccepted(folders, component.destination)) {
      continue;
    }
    const std::string& folder = TrilogyFolderIn(folders, component.destination);
    for (; walker.State() != WalkState::kEnded; walker.Next()) {
      copies.push_back({walker.FullPath(), JoinPath(folder, walker.Name())});
    }
  }
  return copies;
}
