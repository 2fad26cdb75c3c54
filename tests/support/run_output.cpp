/*
 * Picks out of a run's console text, trace, deployment records and loader log the parts that tests
 * compare. Some helpers work on lines already split, while the row helpers work on raw text whose
 * lines end in CR LF. Functions that return a string report something absent as a text in angle
 * brackets, so a failed comparison shows what was missing.
 */
#include "tests/support/run_output.h"

#include <windows.h>

#include <algorithm>

#include "tests/support/run_texts.h"
#include "tests/support/scenario.h"
#include "tests/support/test_env.h"

namespace scenario {

bool StartsWith(const std::string& text, const std::string& head) {
  // A text shorter than `head` compares unequal rather than failing, and an empty `head` matches
  // every text.
  return text.compare(0, head.size(), head) == 0;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// Returns lines.size() when the line is absent. A check that one line comes before another
// therefore also passes when the later one is missing, unless its presence is checked too.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& head) {
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& line) { return StartsWith(line, head); }));
}

std::vector<std::string> LinesFromTo(const std::vector<std::string>& lines,
                                     const std::string& first, const std::string& last) {
  auto from = std::find(lines.begin(), lines.end(), first);
  // The search for `last` begins at `first`, so earlier occurrences are ignored and equal
  // arguments give that single line. When `first` is absent both iterators are at the end and the
  // result is empty.
  auto to = std::find(from, lines.end(), last);
  if (from == lines.end() || to == lines.end()) return {};
  return std::vector<std::string>(from, to + 1);
}

std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& first,
                                   size_t count) {
  auto from = std::find(lines.begin(), lines.end(), first);
  // Limits the count to what is left, which is 0 when `first` was not found, so the range never
  // runs past the end.
  size_t left = static_cast<size_t>(lines.end() - from);
  return std::vector<std::string>(from, from + std::min(count, left));
}

std::string TrilogyStepRow(const std::string& out, const std::string& step) {
  const std::string start = "START: Copying Trilogy " + step + " files...\r\n";
  const std::string end = "END: Copying Trilogy " + step + " files...\r\n";
  size_t from = out.find(start);
  size_t to = out.find(end);
  if (from == std::string::npos || to == std::string::npos || to < from) return "<no row>";
  // Takes what lies between the two marker lines, without either of them; it is empty when they
  // follow each other directly.
  return out.substr(from + start.size(), to - from - start.size());
}

std::string RowWithout(std::string row, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // Each entry removes one occurrence, so a line listed twice must be in the row twice.
    size_t at = row.find(line + "\r\n");
    if (at == std::string::npos) return "<missing " + line + ">";
    // The 2 extra characters are the CR LF.
    row.erase(at, line.size() + 2);
  }
  return row;
}

std::vector<std::string> RegistrationPassLines(const std::string& out) {
  std::vector<std::string> lines = SplitLines(out);
  // Collection starts at this line; when it is absent the loop does not run and the result is
  // empty.
  auto last = std::find(lines.begin(), lines.end(), "END: Copying Trilogy SCFormServer files...");
  std::vector<std::string> pass;
  for (auto line = last; line != lines.end(); ++line) {
    if (StartsWith(*line, "Register file: ") || StartsWith(*line, "Failed to Register file: ") ||
        StartsWith(*line, "ERROR: Cannot register file - ")) {
      pass.push_back(*line);
    }
  }
  return pass;
}

std::string WorkDirOf(const std::string& archive) {
  // The leading backslash ties the match to a whole file name: for "a.zip", the entry "Unzip
  // Successful: C:\in\a.zip to C:\work" gives "C:\work", while "ba.zip" does not match. The first
  // fitting entry wins.
  const std::string marker = "\\" + archive + " to ";
  for (const std::string& entry : TraceEntries()) {
    size_t at = entry.find(marker);
    if (StartsWith(entry, "Unzip Successful: ") && at != std::string::npos) {
      return entry.substr(at + marker.size());
    }
  }
  return "<no work folder for " + archive + ">";
}

std::string DeployRecord(const std::string& section, const std::string& name) {
  const std::string key = kModelSvr + section;
  // The separate existence check tells a missing value from one that is there but empty.
  if (!RegValueExists(HKEY_LOCAL_MACHINE, key, name)) return "<none>";
  return RegGetString(HKEY_LOCAL_MACHINE, key, name);
}

std::string LocalDeployRecord(const std::string& section, const std::string& name) {
  // The buffer limits the result to 63 characters. The default is returned when the file, the
  // section or the name is missing.
  char value[64] = {};
  GetPrivateProfileStringA(section.c_str(), name.c_str(), "<none>", value, sizeof(value),
                           HomePath("install\\LocalTag.dat").c_str());
  return value;
}

std::vector<std::vector<std::string>> LoaderRuns(const std::string& logPath) {
  std::vector<std::vector<std::string>> runs;
  for (const std::string& line : SplitLines(ReadFileBytes(logPath))) {
    // "begin" opens a new block. The check for an empty list also gives lines before the first
    // "begin" a block, so that back() is valid.
    if (line == "begin" || runs.empty()) runs.emplace_back();
    runs.back().push_back(line);
  }
  return runs;
}

// Builds the expected block in the form LoaderRuns returns, one line per argument in order, so
// that a whole run can be compared at once.
std::vector<std::string> LoaderRun(const std::string& programDir, const std::string& commandLine,
                                   const std::vector<std::string>& args, const std::string& cwd,
                                   const std::string& file) {
  std::vector<std::string> block = {"begin", "program: " + programDir + "\\qeldownload.exe",
                                    "command: " + commandLine};
  for (const std::string& arg : args) block.push_back("arg: " + arg);
  block.push_back("cwd: " + cwd);
  block.push_back("file: " + file);
  block.push_back("end");
  return block;
}

}  // namespace scenario
