/*
 * Takes process-wide state back to its start by calling modules' resets in turn and handing plain
 * setters a starting value; a value added elsewhere that gets no line here carries over into the
 * next run played in the process.
 */
#include "app/run_state.h"

#include "app/run_end.h"
#include "app/run_plan.h"
#include "app/run_result.h"
#include "archive/unpack_steps.h"
#include "archive/work_dirs.h"
#include "deploy/bookkeeping.h"
#include "deploy/component_steps.h"
#include "env/home_dir.h"
#include "env/package_paths.h"
#include "framework/app_framework.h"
#include "framework/app_profile.h"
#include "framework/elevation.h"
#include "framework/message_box.h"
#include "framework/run_options.h"
#include "register/trilogy_folders.h"
#include "settings/archive_settings.h"
#include "settings/user_group.h"
#include "trace/app_log.h"
#include "trace/console_report.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

void ResetRunState() {
  ResetPackagePaths();
  ResetHomeDirCache();
  ResetWorkDirs();
  ResetUnpackPaths();
  ResetBookkeeping();
  ResetRunFailures();
  ResetRunEnd();
  ResetSellingChainVersion();
  ResetTrilogyFolders();
  ResetArchivePassPhrase();
  ResetInstallTrace();
  ResetAppLog();
  ResetMessageBoxes();
  ResetRunPlan();
  ResetRunResult();
  SetConsoleProgressShown(true);
  // Default-built options and empty names replace the last run's, so its switches do not reach the
  // next.
  SetRunOptions(RunOptions());
  SetRegistryKey(std::string());
  SetProfileName(std::string());
  ResetProfileWrites();
  // Null takes out a replacement that a test put in.
  SetFrameworkStartup(nullptr);
  SetElevationProbe(nullptr);
  SetLocalGroupAdd(nullptr);
}
