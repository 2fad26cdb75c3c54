// Whole-archive extraction with a few workers; see zipExtractAll in zip_reader.h.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zip_reader.h"

DunzipResult zipExtractAll(const std::string& archive, const std::string& destination,
                           const char* passPhrase, int threads,
                           const ZipExtractOptions& options, uint64_t* failed,
                           std::vector<DunzipResult>* results) {
  if (destination.empty()) return DUNZIP_ERR_DESTINATION;
  if (!zipfs::makeDirs(destination)) return DUNZIP_ERR_DESTINATION;
  ZipReader first;
  DunzipResult opened = first.open(archive);
  if (opened != DUNZIP_OK) return opened;
  if (threads < 1) threads = 1;
  if (static_cast<uint64_t>(threads) > first.entryCount())
    threads = first.entryCount() > 0 ? static_cast<int>(first.entryCount()) : 1;

  // Workers claim indexes in rising order, so each one's cursor only moves forward.
  std::atomic<uint64_t> next{0};
  std::atomic<uint64_t> failures{0};
  std::mutex firstErrorLock;
  DunzipResult firstError = DUNZIP_OK;
  uint64_t firstErrorIndex = UINT64_MAX;
  std::vector<DunzipResult> each(static_cast<size_t>(first.entryCount()), DUNZIP_OK);
  // The lowest index whose directory record could not be read: every member
  // from there on fails as it would when asked for one call at a time.
  uint64_t damagedFrom = UINT64_MAX;
  std::vector<char> answered(each.size(), 0);
  auto work = [&](ZipReader& reader) {
    for (;;) {
      const uint64_t i = next.fetch_add(1);
      ZipEntry e;
      DunzipResult r = reader.entry(i, &e);
      if (r == DUNZIP_END) return;
      // Only a record of the central directory that cannot be read ends the
      // walk; a member whose own data is damaged fails alone, as it does when
      // the members are extracted one call at a time.
      const bool directoryDamaged = r == DUNZIP_ERR_FORMAT;
      if (r == DUNZIP_OK) r = reader.extract(e, destination, passPhrase, options);
      if (i < each.size()) {
        each[static_cast<size_t>(i)] = r;
        answered[static_cast<size_t>(i)] = 1;
      }
      if (r != DUNZIP_OK) {
        failures.fetch_add(1);
        std::lock_guard<std::mutex> hold(firstErrorLock);
        // The first cause is that of the lowest index, whatever the threads' order.
        if (i < firstErrorIndex) {
          firstError = r;
          firstErrorIndex = i;
        }
        if (directoryDamaged) {
          if (i < damagedFrom) damagedFrom = i;
          return;
        }
      }
    }
  };
  std::vector<std::thread> helpers;
  std::vector<std::unique_ptr<ZipReader>> readers;
  for (int t = 1; t < threads; ++t) {
    auto reader = std::make_unique<ZipReader>();
    if (reader->open(archive) != DUNZIP_OK) break;
    readers.push_back(std::move(reader));
    helpers.emplace_back(work, std::ref(*readers.back()));
  }
  work(first);
  for (std::thread& h : helpers) h.join();
  for (uint64_t i = damagedFrom; i < each.size(); ++i) {
    if (answered[static_cast<size_t>(i)]) continue;
    each[static_cast<size_t>(i)] = DUNZIP_ERR_FORMAT;
    failures.fetch_add(1);
  }
  if (failed) *failed = failures.load();
  if (results) results->swap(each);
  return firstError;
}
