/*
 * Gives a test a fresh installed application and takes it away again. The constructor clears the
 * run values, registry keys and root folder before it sets up its own, so leftovers of a test that
 * was cut short do no harm; the destructor clears the same places. Failures are reported with
 * ADD_FAILURE, which records them and lets the code go on.
 */
#include "tests/support/scoped_installation.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "app/run_state.h"
#include "env/app_settings.h"
#include "env/package_paths.h"
#include "framework/paths.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

namespace {

const char kMachineAppKey[] = "Software\\QelConfigurator\\CfgApp\\Application";
const char kApplicationKey[] = "Software\\QelConfigurator";

void RemoveApplicationKeys() {
  RegDeleteKeyTree(HKEY_LOCAL_MACHINE, kApplicationKey);
  RegDeleteKeyTree(HKEY_CURRENT_USER, kApplicationKey);
}

}  // namespace

ScopedInstallation::ScopedInstallation(const std::string& root, const std::string& home,
                                       Links links)
    : root_(root), links_(links) {
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  savedCurrentDir_ = current;
  ResetRunState();
  SetupApplicationProfile();
  RemoveApplicationKeys();
  RemoveRoot();
  if (!MakeFolders(root_)) ADD_FAILURE() << "could not make " << root_;
  if (home.empty()) return;
  home_ = JoinPath(root_, home);
  if (!MakeFolders(home_)) ADD_FAILURE() << "could not make " << home_;
  if (!RegSetString(HKEY_LOCAL_MACHINE, kMachineAppKey, "home_path", home_)) {
    ADD_FAILURE() << "could not record home_path " << home_;
  }
}

ScopedInstallation::~ScopedInstallation() {
  // Comes first because Windows does not remove a folder that is the current folder of a process,
  // and the test may have moved below the root.
  SetCurrentDirectoryA(savedCurrentDir_.c_str());
  RemoveRoot();
  RemoveApplicationKeys();
  ResetRunState();
}

void ScopedInstallation::RemoveRoot() const {
  if (links_ == Links::kHostLinks) RemoveHostLinksBelow(root_);
  RemovePath(root_);
}

std::string ScopedInstallation::At(const std::string& sub) const { return JoinPath(root_, sub); }

bool ScopedInstallation::Make(const std::vector<std::string>& subs) const {
  bool all = true;
  // MakeFolders stands left of && so that one failure does not skip the folders after it.
  for (const std::string& sub : subs) all = MakeFolders(At(sub)) && all;
  return all;
}

std::string ScopedInstallation::UsePackageFolder(const std::string& name) const {
  std::string folder = At(name);
  if (!MakeFolders(folder)) ADD_FAILURE() << "could not make " << folder;
  PackageDir = folder;
  PackageTagPath = JoinPath(folder, "package.tag");
  return folder;
}
