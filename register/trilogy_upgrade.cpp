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

void ForEachTrilogyRuntimeEntry(const TrilogyEntryVisit& visit) {
  const TrilogyFolderSet folders = ReadTrilogyFolders();
  for (const TrilogyComponent& component : kTrilogyComponents) {
    FolderWalker walker(*component.workDir);
    if (walker.State() == WalkState::kEnded ||
        !TrilogyFolderAccepted(folders, component.destination)) {
      continue;
    }
    const std::string& folder = TrilogyFolderIn(folders, component.destination);
    for (; walker.State() != WalkState::kEnded; walker.Next()) {
      visit(component, walker.Name(), walker.FullPath(), JoinPath(folder, walker.Name()));
    }
  }
}

std::vector<TreeCopy> TrilogyRuntimeCopies() {
  std::vector<TreeCopy> copies;
  ForEachTrilogyRuntimeEntry([&copies](const TrilogyComponent&, const std::string&,
                                       const std::string& source, const std::string& destination) {
    copies.push_back({source, destination});
  });
  return copies;
}
