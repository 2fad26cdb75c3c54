// The plan of a run (/plan): what the run would change on this machine, told
// beforehand and changing nothing. The plan goes through the run's pre-flight
// checks and unpack steps (into a work root of its own, removed at its end
// with the decrypted content), makes the run's check of the files in use, and
// then goes through the steps in the run's order, doing nothing outside its
// work root: each file the steps would add, replace or remove, each registry
// value they would set to another value, each program they would start and
// each registration whose file changes, one line each on standard output:
//   + <path>       a new file            ~ <path>   a file whose bytes change
//   - <path>       a file or folder removed
//   reg <key> <value>: <old> -> <new>     reg + <key>, reg - <key>
//   register <path>, unregister <path>   group + mqm
//   run <command line>
//   ! <path> is in use by another program
// and last "Plan: N change(s), M program(s) to run", N counting every line but
// the run and ! lines. A file whose bytes would stay the same is left out, and
// so is its record when its value stays; what the programs do is theirs: the
// plan says what it would run.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The main installation's probe (pre-flight check 1) for a plan, without
// making the file: true when the run's open for appending would succeed. A
// missing file whose folder exists is one the run would make; the plan lists it.
bool PlanOpensProbe(const std::string& probe);

// Makes the plan and prints it; returns the exit code. `stale` is what the
// run's removal of ended runs' leftovers would remove (RemoveStaleWorkRoots),
// `unpack` the unpack steps (false when they stop the run). 0 when the plan
// was made; 1 when the unpack steps stop it, or when files it would replace are
// in use: each is printed as a ! line and the stop is the run's
// (StopForFilesInUse), with no plan after it.
int MakeRunPlan(const std::vector<std::string>& stale, const std::function<bool()>& unpack);

// The plan of this process, once made (the result file's [Plan]).
struct RunPlanSummary {
  bool made = false;
  std::vector<std::string> changes;  // the lines that count as changes, in order
  unsigned programs = 0;
};
const RunPlanSummary& RunPlan();

// Forgets the plan (tests).
void ResetRunPlan();
