// Work-ahead of member-by-member extraction; see zip_work_ahead.h.
#include "zip_work_ahead.h"

#include <unordered_map>
#include <unordered_set>

#include "zip_names.h"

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

// Three workers.  Under Wine most of a small member's cost is the system's work
// for each new name (a look through the whole folder), and that overlaps between
// threads when the workers give the members their names.  Measured on 10,000
// members of 3 KB in folders of 1,000, member by member through the DLL: the
// caller naming each member itself 5.6 s; workers naming them 7.3 s with one,
// 4.1 s with two, 3.1 s with three, 3.9 s with four.
int zipWorkAheadWorkers() { return 3; }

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
  if (!readers_.empty()) findPlaceable(*readers_.front());
  for (auto& reader : readers_) threads_.emplace_back(&ZipWorkAhead::work, this, reader.get());
}

void ZipWorkAhead::findPlaceable(ZipReader& reader) {
  // Every member's name and every folder above one, by key; a file member whose
  // key no other member and no folder has may take its name ahead.  A name that
  // holds '~' may be another file's short (8.3) name, which the file system
  // takes for that file: in such an archive no member takes its name ahead.
  const uint64_t count = reader.entryCount();
  std::vector<uint64_t> keys(count, 0);
  std::vector<bool> isFile(count, false);
  std::unordered_map<uint64_t, int> names;
  std::unordered_set<uint64_t> folders;
  uint64_t read = 0;
  for (; read < count; ++read) {
    ZipEntry e;
    if (reader.entry(read, &e) != DUNZIP_OK) break;  // the members after it fail anyway
    std::string relative;
    bool isFolder = false;
    if (!zipNameToRelativePath(e.name, &relative, &isFolder)) continue;  // refused, never on disk
    if (relative.find('~') != std::string::npos) return;
    keys[read] = zipfs::nameKey(relative);
    isFile[read] = !isFolder && !e.isSymbolicLink();
    ++names[keys[read]];
    for (size_t cut = relative.find(zipfs::kSep); cut != std::string::npos;
         cut = relative.find(zipfs::kSep, cut + 1))
      folders.insert(zipfs::nameKey(relative.substr(0, cut)));
  }
  placeable_.assign(count, false);
  for (uint64_t i = 0; i < read; ++i)
    placeable_[i] = isFile[i] && names[keys[i]] == 1 && folders.count(keys[i]) == 0;
  // The names that stand in the folders of those members, one listing each.
  std::unordered_set<uint64_t> standing;
  std::unordered_set<std::string> listed;
  present_.assign(count, false);
  for (uint64_t i = 0; i < read; ++i) {
    if (!placeable_[i]) continue;
    ZipEntry e;
    std::string relative;
    bool isFolder = false;
    if (reader.entry(i, &e) != DUNZIP_OK || !zipNameToRelativePath(e.name, &relative, &isFolder)) continue;
    const size_t cut = relative.find_last_of(zipfs::kSep);
    const std::string folder = cut == std::string::npos ? std::string() : relative.substr(0, cut);
    if (listed.insert(folder).second) {
      std::vector<std::string> entries;
      if (zipfs::listDir(folder.empty() ? destination_ : zipfs::join(destination_, folder), entries))
        for (const std::string& name : entries)
          standing.insert(zipfs::nameKey(folder.empty() ? name : zipfs::join(folder, name)));
    }
    present_[i] = standing.count(keys[i]) != 0;
  }
}

void ZipWorkAhead::discard(Slot& slot) {
  if (!slot.ahead.placedPath.empty()) {
    slot.ahead.file.removeOpen(slot.ahead.placedPath);
  } else {
    slot.ahead.file.close();
    if (!slot.ahead.tempPath.empty()) zipfs::removeFile(slot.ahead.tempPath);
  }
  slot.ahead.placedPath.clear();
  slot.ahead.tempPath.clear();
}

void ZipWorkAhead::waitForWorkers() {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] {
    for (const auto& slot : slots_)
      if (!slot.second.done) return false;
    return stop_ || threads_.empty() || next_ >= expected_ + kMembersAhead || bytesAhead_ >= kBytesAhead;
  });
}

ZipWorkAhead::~ZipWorkAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
  for (auto& slot : slots_) discard(slot.second);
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
    if (it->second.holdsFile()) bytesAhead_ -= it->second.size;
    discard(it->second);
    it = slots_.erase(it);
  }
  // No worker is writing and the caller is away: the folder goes too, and the
  // next member written ahead makes a new one.
  if (slots_.empty()) removeStaging();
}

void ZipWorkAhead::abandon() {
  for (std::thread& t : threads_) t.detach();
  threads_.clear();
  for (auto& slot : slots_) discard(slot.second);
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
      slot.size = e.size;
      if (options_.overwrite && index < present_.size() && present_[index] &&
          reader->holdsMemberAt(e, destination_, keys)) {
        // In place already: nothing is written, and the caller's call answers
        // as its own extraction would, leaving the file as it is.
        slot.result = DUNZIP_OK;
        slot.ahead.ready = true;
        slot.ahead.keptExisting = true;
      } else {
        slot.result = reader->writeAhead(e, folder, keys, options_, &slot.ahead);
        if (slot.result == DUNZIP_OK && index < placeable_.size() && placeable_[index])
          reader->placeAhead(e, &slot.ahead, destination_, options_);
      }
    }
    const bool ended = !slot.recordRead;  // the end, or a damaged directory
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (slot.holdsFile()) bytesAhead_ += slot.size;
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
      if (slot.holdsFile()) bytesAhead_ -= slot.size;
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
    discard(slot);
    return reader.extractWith(e, destination_, keys, options_);
  }
  if (!slot.ahead.ready) return slot.result;  // refused by its record alone
  if (slot.ahead.keptExisting) {  // its bytes at its name already, as commit would have left them
    discard(slot);
    return DUNZIP_OK;
  }
  if (!slot.ahead.placedPath.empty()) {  // in place already, as commit would have put it
    if (slot.ahead.file.close()) return DUNZIP_OK;
    zipfs::removeFile(slot.ahead.placedPath);  // nothing half-written stays
    return DUNZIP_ERR_WRITE;
  }
  return reader.commit(e, slot.result, &slot.ahead, destination_, options_);
}
