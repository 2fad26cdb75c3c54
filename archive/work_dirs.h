// Work folders: the run's private temporary folder below HomeDir\Temp, unique
// work paths in it, folder creation with parents, and extraction of one archive
// into one folder through DUNZIP32.DLL, with the steps' account of it.
#pragma once

#include <string>
#include <vector>

#include "ziplib/dunzip.h"

// HomeDir\Temp\<program base name>\<process id as %08x>; empty until the first
// MakeWorkDir of the run and again after CleanupWorkRoot.
extern std::string WorkRoot;
// Raised before every name MakeWorkDir forms; never reset by the run.
extern unsigned WorkNameCounter;

// A path below WorkRoot (prefix + hexadecimal counter + ".tmp", prefix and
// counter 8 characters together) that did not exist when looked at. Creates
// WorkRoot when needed, not the returned path.
std::string MakeWorkDir(const std::string& prefix);

// 0 when the folder exists on return (found or created with its missing
// parents); -1 on failure, also when the path is an existing file.
int MakeDirPath(const std::string& path);

// The command record for the first call: zero-filled, then size, operation,
// options, mode options (1 in mode 0, 0 in mode 1) and, when `passPhrase` is
// given and not empty, the pass-phrase flag and pointer. The path texts must
// outlive the record.
UnzipCommand MakeUnzipCommand(const char* archive, const char* destination, int mode,
                              const char* passPhrase);

// What one extraction came to, from the unzip library's last answer.
enum class UnzipOutcome {
  kUnzipped,         // the archive's end was reached: every member is there
  kArchiveMissing,   // the archive is not there or cannot be opened
  kDamaged,          // not a zip archive, or a member's data or CRC is wrong
  kUnsupported,      // a compression method or an encryption the library does not read
  kWrongPassPhrase,  // an encrypted member, and no pass phrase or the wrong one
  kUnsafeMember,     // a member whose name would leave the destination, or a link
  kCouldNotWrite,    // the destination folder or a file in it could not be made or replaced
  kLibraryMissing,   // no unzip library or no "dunzip" in it: nothing was called
  kLibraryError,     // any other answer (a record the library refused, an unknown code)
};

// Extracts `archive` into the existing folder `destination` by calling "dunzip"
// with item index 0, 1, 2, ... while it answers 0. Without the entry point
// nothing is called and the outcome is kLibraryMissing; otherwise it is that of
// the last answer: kUnzipped only for 25 (the archive's end). The trace gets
// nothing from it but, once per run, why no archive can be read as it should
// (the library or its entry point missing, the archive settings not readable).
UnzipOutcome UnzipArchive(const std::string& archive, const std::string& destination, int mode);

// UnzipArchive with the steps' account of it. When the archive was not
// extracted, `failedFormat` goes to the trace (a format taking the archive and
// the destination, in that order) and, when the archive is there, "could not
// unzip <archive>" is recorded as a failure of the run. When it was,
// `unzippedFormat`, if given, goes to the trace the same way.
UnzipOutcome UnzipReported(const std::string& archive, const std::string& destination, int mode,
                           const char* failedFormat, const char* unzippedFormat = nullptr);

// Removes WorkRoot with everything in it, if it was formed, and forgets it.
void CleanupWorkRoot();
// Forgets WorkRoot, the counter, the folders noted in WorkRoot's list and
// whether the causes of unreadable archives were traced, without removing
// anything.
void ResetWorkDirs();

// The list, in WorkRoot, of the folders outside it in which the run makes
// temporary files.
extern const char kTemporaryFolderList[];

// Notes `folder` (a folder outside WorkRoot in which the run is about to make
// temporary files: "~qel" names beside the files it replaces, the unzip
// library's "~dz" names in a destination) in WorkRoot's list, once per folder
// and run, before the first such file is made. Nothing is noted while WorkRoot
// is not formed (the unpack steps form it before anything is deployed). Safe to
// call from several threads.
void NoteTemporaryFolder(const std::string& folder);

// True for a name that only our own code gives its temporary files and folders:
// "~qel" + the process id of `processId` as 8 hexadecimal digits + a hexadecimal
// counter + ".tmp" (a run's copies beside the files it replaces), and "~dz" + 16
// hexadecimal digits + ".tmp" (the unzip library's files and folder beside the
// members it extracts). Case is ignored.
bool IsLeftTemporaryName(const std::string& name, unsigned long processId);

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
