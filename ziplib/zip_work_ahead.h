// Works ahead of a caller that extracts an archive member by member, in rising
// order (DUNZIP32.DLL's "dunzip"): while the caller's member i is being put in
// place, worker threads (see zipWorkAheadWorkers) already read, decrypt, inflate
// and check members i+1, i+2, ... into temporary files.  They are made in a folder
// of their own in the destination ("~dz" + 16 random hexadecimal digits + ".tmp",
// a name no member may take), so that making one never looks through a large
// folder; the folder goes with the last of them.
//
// A member whose name no other member of the archive takes (as a file or as a
// folder, compared as the file system compares names) is given its name by the
// worker when that name is free and its folder exists: the only case where the
// caller's call would do just that, whatever comes before it.  Where a file of
// that name holds the member's bytes already (the destination's folders are
// listed once, when the work-ahead starts), the worker compares them without
// writing anything, and the caller's call leaves the file as it is, as its own
// extraction would.  Every other member takes its name in the caller's own
// call, in order.  What lands on disk and
// every answer are those of ZipReader::extract called in the same order: members
// never asked for are removed when the work-ahead ends or lets an idle caller go,
// those given their names ahead included.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zip_reader.h"

class ZipWorkAhead {
 public:
  // Starts `workers` threads on members from firstIndex on.  destination must
  // exist; keys are the cipher's (null: no pass phrase), copied.
  ZipWorkAhead(const std::string& archive, const std::string& destination, const ZipCipher* keys,
               const ZipExtractOptions& options, uint64_t firstIndex, int workers);
  // Stops the workers and removes every temporary file not taken.
  ~ZipWorkAhead();
  ZipWorkAhead(const ZipWorkAhead&) = delete;
  ZipWorkAhead& operator=(const ZipWorkAhead&) = delete;

  // For a process that is ending, whose other threads are gone: removes the
  // temporary files without waiting for the workers, and leaves them be.
  void abandon();

  // The next index the caller is expected to ask for.
  uint64_t expectedIndex() const { return expected_; }
  // Extracts member `index` (== expectedIndex()), whose record is e, through the
  // caller's reader, with the work done ahead for it when there is some.
  DunzipResult extract(ZipReader& reader, uint64_t index, const ZipEntry& e);
  // The same settings as this work-ahead was made with.
  bool sameSettings(const std::string& destination, const ZipCipher* keys,
                    const ZipExtractOptions& options) const;
  // Waits until the workers have done all they may do ahead of the caller (for
  // tests: the most a caller can find done before its call).
  void waitForWorkers();

 private:
  struct Slot {
    bool done = false;
    bool recordRead = false;  // the worker read the member's central record
    DunzipResult result = DUNZIP_OK;
    ZipWrittenAhead ahead;
    uint64_t size = 0;
    bool holdsFile() const { return !ahead.tempPath.empty() || !ahead.placedPath.empty(); }
  };
  // Which members may be given their names by a worker (see above), and which
  // of those have their names taken in the destination already.
  void findPlaceable(ZipReader& reader);
  // Removes the file a slot holds, temporary or given its name ahead.
  static void discard(Slot& slot);
  void work(ZipReader* reader);
  void dropFinished();   // with lock_ held
  // The temporary files' folder, once empty; false when it is still there (the
  // next call tries again).  With lock_ held, or with the workers gone.
  bool removeStaging();
  void removeStagingAtEnd();  // the same, tried a while, with the workers gone

  const std::string destination_;
  const bool hasKeys_;
  const ZipCipher keys_;
  const ZipExtractOptions options_;
  uint64_t expected_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  uint64_t next_;                  // the next index a worker takes
  std::map<uint64_t, Slot> slots_; // taken by a worker, not yet by the caller
  uint64_t bytesAhead_ = 0;        // data of finished slots not yet taken
  std::string staging_;            // the temporary files' folder, while there is one
  bool callerBusy_ = false;        // the caller is in extract
  std::chrono::steady_clock::time_point lastCall_ = std::chrono::steady_clock::now();
  std::vector<bool> placeable_;    // by member index
  std::vector<bool> present_;      // placeable, and its name in the destination's listing
  std::vector<std::unique_ptr<ZipReader>> readers_;
  std::vector<std::thread> threads_;
};

// How many workers to work ahead with on this machine (at least 1).
int zipWorkAheadWorkers();
