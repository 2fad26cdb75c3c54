// The clean-up of ended runs: the work roots that runs of ours left below
// HomeDir\Temp, and the temporary files and folders they left in the folders
// their lists name.
#pragma once

#include <string>
#include <vector>

// The folders in which a run makes temporary files: `trees` with every folder
// below them (the home folder, the Trilogy runtime folders), `folders` by
// themselves (the system folder of the install rows that copy there). A folder
// an ended run's list names outside them is none of a run's: nothing is removed
// there.
struct TemporaryFolderPlaces {
  std::vector<std::string> trees;
  std::vector<std::string> folders;
};

// Removes the work roots that ended runs left below HomeDir\Temp\<program base
// name>: every folder named by a process id (8 hexadecimal digits), whatever
// process has that id now. Called before the run forms its own work root and
// while it holds the machine-wide run lock: no other run of ours is going on,
// so each such folder is an ended run's, one with the id of this process
// included (ids are reused); only a work root this run has formed already is
// left alone. Before a root goes, in each folder of its list, the names
// IsLeftTemporaryName takes for the root's process id are removed from that
// folder itself (not below it): files, and folders with everything in them.
// One that will not go (held open by another program) keeps the root's list,
// alone in its root, so that a later run removes it then ("Work folder of an
// earlier run kept with its list, <n> temporary file(s) in use: <root>").
// Whoever may write below HomeDir\Temp may have written the list: a line that
// is not an absolute full path, names a folder outside `places`, or one that is
// or lies below a link, is passed over, and the trace names it ("Listed folder
// of an earlier run passed over, <why>: <line>"). Links are never followed,
// removed or descended into; when HomeDir\Temp or the program's folder in it is
// a link, nothing is removed at all and the trace says so.
// With `wouldRemove`, nothing is removed or traced: it gets what would be
// removed, in that order (the temporary names of each root, then the roots).
void RemoveStaleWorkRoots(const TemporaryFolderPlaces& places,
                          std::vector<std::string>* wouldRemove = nullptr);
