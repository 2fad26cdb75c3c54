// Work-ahead of member-by-member extraction; see zip_work_ahead.h.
#include "zip_work_ahead.h"

namespace {

// How far the workers may run ahead of the caller: members, and bytes of data
// waiting in temporary files.  A member is started while the bytes are below the
// limit, so one large member may go past it.
constexpr uint64_t kMembersAhead = 16;
constexpr uint64_t kBytesAhead = 64ull << 20;
// A caller that has not called for this long may have gone (a library freed in the
// middle of an archive): the members written ahead are let go, and are extracted
// in their own calls should they come.
constexpr std::chrono::seconds kIdle(2);
// When the work-ahead ends, a folder of temporary files that someone holds open
// is tried again this often, so long.
constexpr int kEndTries = 20;
constexpr std::chrono::milliseconds kEndRetry(50);

}  // namespace

// One worker: under Wine every file request goes through the one server thread,
// and with more workers than one the requests queue there and the whole gets
// slower (measured on 1,000 small members: 1 worker 1.2-2.0 s, 3 workers 2.1-5.2 s,
// none 1.6-3.3 s).
int zipWorkAheadWorkers() { return 1; }

ZipWorkAhead::ZipWorkAhead(const std::string& archive, const std::string& destination,
                           const ZipCipher* keys, const ZipExtractOptions& options,
                           uint64_t firstIndex, int workers)
    : destination_(destination),
      hasKeys_(keys != nullptr),
      keys_(keys != nullptr ? *keys : ZipCipher("")),
      options_(options),
      expected_(firstIndex),
      next_(firstIndex) {
  for (int w = 0; w < workers; ++w) {
    auto reader = std::make_unique<ZipReader>();
    if (reader->open(archive) != DUNZIP_OK) break;
    reader->setCancelFlag(&stop_);
    readers_.push_back(std::move(reader));
  }
  for (auto& reader : readers_) threads_.emplace_back(&ZipWorkAhead::work, this, reader.get());
}

ZipWorkAhead::~ZipWorkAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  for (auto& slot : slots_) {
    slot.second.ahead.file.close();
    if (!slot.second.ahead.tempPath.empty()) zipfs::removeFile(slot.second.ahead.tempPath);
  }
  removeStagingAtEnd();
}

bool ZipWorkAhead::removeStaging() {
  // Someone reading the folder at that moment (a listing of the destination)
  // can hold it open: it is then kept, and the next try takes it.
  if (!staging_.empty() && !zipfs::removeDir(staging_) && zipfs::status(staging_).exists)
    return false;
  staging_.clear();
  return true;
}

void ZipWorkAhead::removeStagingAtEnd() {
  for (int tries = 0; tries < kEndTries && !removeStaging(); ++tries)
    std::this_thread::sleep_for(kEndRetry);
}

void ZipWorkAhead::dropFinished() {
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (!it->second.done) {
      ++it;
      continue;
    }
    it->second.ahead.file.close();
    if (!it->second.ahead.tempPath.empty()) {
      zipfs::removeFile(it->second.ahead.tempPath);
      bytesAhead_ -= it->second.size;
    }
    it = slots_.erase(it);
  }
  // No worker is writing and the caller is away: the folder goes too, and the
  // next member written ahead makes a new one.
  if (slots_.empty()) removeStaging();
}

void ZipWorkAhead::abandon() {
  for (std::thread& t : threads_) t.detach();
  threads_.clear();
  for (auto& slot : slots_) {
    slot.second.ahead.file.close();
    if (!slot.second.ahead.tempPath.empty()) zipfs::removeFile(slot.second.ahead.tempPath);
  }
  slots_.clear();
  removeStaging();  // the process is ending: no waiting
}

bool ZipWorkAhead::sameSettings(const std::string& destination, const ZipCipher* keys,
                                const ZipExtractOptions& options) const {
  if (destination != destination_ || (keys != nullptr) != hasKeys_) return false;
  if (keys != nullptr && !(*keys == keys_)) return false;
  return options.overwrite == options_.overwrite && options.restoreTimes == options_.restoreTimes &&
         options.restoreReadOnly == options_.restoreReadOnly && options.makeFolders == options_.makeFolders;
}

void ZipWorkAhead::work(ZipReader* reader) {
  const ZipCipher* keys = hasKeys_ ? &keys_ : nullptr;
  for (;;) {
    uint64_t index;
    std::string folder;
    {
      std::unique_lock<std::mutex> hold(lock_);
      auto canTake = [&] { return stop_ || (next_ < expected_ + kMembersAhead && bytesAhead_ < kBytesAhead); };
      while (!canTake()) {
        if (changed_.wait_for(hold, kIdle) == std::cv_status::timeout && !callerBusy_ &&
            std::chrono::steady_clock::now() - lastCall_ >= kIdle)
          dropFinished();
      }
      if (stop_) return;
      index = next_++;
      slots_[index];
      if (staging_.empty()) zipfs::makeUniqueDir(zipfs::join(destination_, "~dz"), ".tmp", &staging_);
      folder = staging_.empty() ? destination_ : staging_;
    }
    Slot slot;
    ZipEntry e;
    slot.result = reader->entry(index, &e);
    slot.recordRead = slot.result == DUNZIP_OK;
    if (slot.recordRead) {
      slot.result = reader->writeAhead(e, folder, keys, options_, &slot.ahead);
      slot.size = e.size;
    }
    const bool ended = !slot.recordRead;  // the end, or a damaged directory
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!slot.ahead.tempPath.empty()) bytesAhead_ += slot.size;
      slot.done = true;
      slots_[index] = std::move(slot);
      if (ended) next_ = UINT64_MAX - kMembersAhead;  // nothing more to take
    }
    changed_.notify_all();
  }
}

DunzipResult ZipWorkAhead::extract(ZipReader& reader, uint64_t index, const ZipEntry& e) {
  const ZipCipher* keys = hasKeys_ ? &keys_ : nullptr;
  Slot slot;
  bool taken = false;
  struct Busy {
    ZipWorkAhead* self;
    ~Busy() {
      std::lock_guard<std::mutex> hold(self->lock_);
      self->callerBusy_ = false;
      self->lastCall_ = std::chrono::steady_clock::now();
    }
  } busy{this};
  {
    std::unique_lock<std::mutex> hold(lock_);
    callerBusy_ = true;
    expected_ = index + 1;
    auto it = slots_.find(index);
    if (it != slots_.end()) {
      changed_.wait(hold, [&] { return it->second.done; });
      slot = std::move(it->second);
      slots_.erase(it);
      if (!slot.ahead.tempPath.empty()) bytesAhead_ -= slot.size;
      taken = true;
    } else if (next_ <= index) {
      next_ = index + 1;  // the caller does this one itself
    }
  }
  changed_.notify_all();
  // Not prepared, a folder, a record the worker could not read, or a failure to
  // write the temporary file (a matter of the disk, not of the archive): the
  // caller's own extraction gives the answer.
  const bool redo = !taken || !slot.recordRead || (!slot.ahead.ready && slot.result == DUNZIP_OK) ||
                    (slot.ahead.ready && slot.result == DUNZIP_ERR_WRITE);
  if (redo) {
    slot.ahead.file.close();
    if (!slot.ahead.tempPath.empty()) zipfs::removeFile(slot.ahead.tempPath);
    return reader.extractWith(e, destination_, keys, options_);
  }
  if (!slot.ahead.ready) return slot.result;  // refused by its record alone
  return reader.commit(e, slot.result, &slot.ahead, destination_, options_);
}
