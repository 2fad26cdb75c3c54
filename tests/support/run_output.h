// Readers of what a scenario run left: its console lines and the rows of its
// steps, the entries of its trace (work folders, counts, order), the
// deployment records in the registry and in LocalTag.dat, and the blocks the
// price-list loader stand-in logged.
#pragma once

#include <string>
#include <vector>

namespace scenario {

bool StartsWith(const std::string& text, const std::string& head);
bool Contains(const std::string& text, const std::string& part);

// How often `line` stands in `lines`, and where it stands first (lines.size()
// when nowhere).
size_t CountOf(const std::vector<std::string>& lines, const std::string& line);
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line);
// How many of `lines` begin with `head`.
size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& head);

// The console lines from `first` up to and including `last`; empty when
// either is missing.
std::vector<std::string> LinesFromTo(const std::vector<std::string>& lines,
                                     const std::string& first, const std::string& last);
// `count` console lines from `first` on (fewer at the end of the output).
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& first,
                                   size_t count);

// The console text that the runtime upgrade's `step` printed between its
// "START: Copying Trilogy <step> files..." and END lines; "<no row>" when the
// lines are missing.
std::string TrilogyStepRow(const std::string& out, const std::string& step);
// `row` with each of `lines` (and its line end) taken out once: what is left
// is the dots and the line end; "<missing LINE>" when one is not there.
std::string RowWithout(std::string row, const std::vector<std::string>& lines);
// The console lines of the registration pass after the runtime upgrade's last
// step: the Register, Failed to Register and Cannot register lines.
std::vector<std::string> RegistrationPassLines(const std::string& out);

// The work folder the run unpacked `archive` into, read from the first
// "Unzip Successful" entry of the trace that names it.
std::string WorkDirOf(const std::string& archive);

// A run's deployment record in HKLM\...\Model_Svr\<section>; "<none>" when
// there is none.
std::string DeployRecord(const std::string& section, const std::string& name);
// The stamp recorded in the home folder's install\LocalTag.dat; "<none>" when
// there is none.
std::string LocalDeployRecord(const std::string& section, const std::string& name);

// The blocks the price-list loader stand-in logged in `logPath`, one per run.
std::vector<std::vector<std::string>> LoaderRuns(const std::string& logPath);
// The block of one run of the loader in `programDir` with the given command
// line, arguments, current folder and the listing of the file it got.
std::vector<std::string> LoaderRun(const std::string& programDir, const std::string& commandLine,
                                   const std::vector<std::string>& args, const std::string& cwd,
                                   const std::string& file);

}  // namespace scenario
