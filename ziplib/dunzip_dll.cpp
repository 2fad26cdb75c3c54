// DUNZIP32.DLL: the installer's unzip library.  Exports "dunzip" (cdecl), which
// extracts one member of an archive per call, as described in dunzip.h.
//
// How the record's words are read:
//   structSize  must be 142; function must be 8 (extract one item).
//   zipFile     archive path; must be non-null and non-empty.
//   destination folder the members land in, under their stored names (folders
//               included); must be non-null and non-empty, else DUNZIP_ERR_DESTINATION.
//   itemIndex   the member to extract, from 0; past the last one: DUNZIP_END.
//   replaceExisting (36)
//               1: an existing file is replaced in one rename, so that its name
//               never stands empty (its read-only bit cleared first), unless it
//               holds the member's bytes already (the sizes compared first, then
//               the bytes, the member's CRC checked): then it is left as it is,
//               its time and attributes too, and the item answers DUNZIP_OK;
//               0: an existing file is kept and the item answers DUNZIP_ERR_EXISTS.
//   createDestination (40)
//               1: a missing destination folder is created, parents included;
//               0: a missing destination folder is DUNZIP_ERR_DESTINATION.
//   restoreTimes (48, the first mode option)
//               1: files get the modification time stored in the archive;
//               0: they keep the time they were written.
//   restoreReadOnly (52, the second mode option)
//               1: a member stored as read-only is made read-only; 0: all files
//               are left writable.
//   makeFolders (56)
//               1: folder members create their folders (even empty ones);
//               0: folder members are passed over (DUNZIP_OK), folders are still
//               made where files need them.
//   keepArchiveOpen (108)
//               1: the archive stays open between calls (see below); 0: it is
//               opened and closed on every call.
//   passPhraseFlag 1: passPhrase (non-null) decrypts encrypted members; 0: no pass
//               phrase, an encrypted member answers DUNZIP_ERR_PASSWORD.
// Any other value of these words counts as 1 if non-zero.
//
// The open archive is kept between calls for the same path while its size and
// time are unchanged, with its directory cursor on the next member, so calls with
// index 0, 1, 2, ... read each directory record once.  It is let go when the index
// is past the end, when a call fails, and when the DLL is unloaded.
//
// While the archive is kept and the calls come in rising order with the same
// destination, options and pass phrase, threads work ahead (see
// zip_work_ahead.h): members after the one asked for are read, inflated and
// checked into temporary files in the destination folder.  A member whose name
// no other member takes gets it from its thread when the name is free and its
// folder exists; every other one takes its name in the call that asks for it.
// The files and answers are those of the calls made one by one.  The files of
// members never asked for (temporary or named) are removed when the archive is
// let go, or when no call has come for two seconds (a caller that freed the
// library in the middle of an archive).  The
// destination is used in its long form (GetLongPathNameA), so that no call looks
// up 8.3 names again.
//
// The library prints and logs nothing.  The pass phrase itself is never kept
// beyond a call; while work goes ahead, the cipher keys made from it are, and they
// are wiped when the archive is let go.
#include <windows.h>

#include <memory>
#include <string>

#include "dunzip.h"
#include "zip_file.h"
#include "zip_reader.h"
#include "zip_work_ahead.h"

namespace {

CRITICAL_SECTION g_lock;

// Work going ahead, with a reference to this DLL: the library stays loaded while
// its threads run, even if the caller frees it meanwhile.  Let go inside a call,
// where the workers can be waited for.
struct WorkAheadHold {
  WorkAheadHold(const std::string& archive, const std::string& destination, const ZipCipher* keys,
                const ZipExtractOptions& options, uint64_t firstIndex)
      : module(selfReference()),
        ahead(archive, destination, keys, options, firstIndex, zipWorkAheadWorkers()) {}
  static HMODULE selfReference() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&g_lock), &self);
    return self;
  }
  struct Reference {
    HMODULE module;
    Reference(HMODULE m) : module(m) {}
    ~Reference() {
      if (module) FreeLibrary(module);
    }
  } module;
  ZipWorkAhead ahead;
};

// The archive left open for the next call.
struct OpenArchive {
  std::string path;
  uint64_t size = 0;
  int64_t mtime = 0;
  ZipReader reader;
  std::string destination;      // as the caller gave it
  std::string longDestination;  // the same folder without 8.3 names
  uint64_t nextIndex = 0;       // the index that follows the last call's
  std::unique_ptr<WorkAheadHold> workAhead;
};

OpenArchive* g_open = nullptr;

void releaseOpenArchive() {
  delete g_open;
  g_open = nullptr;
}

// Holds the lock for one call.
class CallLock {
 public:
  CallLock() { EnterCriticalSection(&g_lock); }
  ~CallLock() { LeaveCriticalSection(&g_lock); }
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;
};

bool nonEmpty(const char* s) { return s != nullptr && *s != '\0'; }

// The folder's path without short (8.3) names, or the path as it is.
std::string longPathOf(const std::string& path) {
  char buffer[MAX_PATH * 4];
  const DWORD n = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return path;
  const std::string full(buffer, n);
  // A name the code page cannot spell comes back with '?': keep the given path.
  return full.find('?') == std::string::npos ? full : path;
}

int32_t extractItem(const UnzipCommand& cmd) {
  const std::string path = cmd.zipFile;
  const zipfs::FileStatus st = zipfs::status(path);
  if (!st.exists || st.isDir) {
    releaseOpenArchive();
    return DUNZIP_ERR_OPEN;
  }
  if (g_open && (g_open->path != path || g_open->size != st.size || g_open->mtime != st.mtime))
    releaseOpenArchive();
  if (!g_open) {
    std::unique_ptr<OpenArchive> a(new OpenArchive);
    a->path = path;
    a->size = st.size;
    a->mtime = st.mtime;
    DunzipResult r = a->reader.open(path);
    if (r != DUNZIP_OK) return r;
    g_open = a.release();
  }
  if (cmd.itemIndex < 0) return DUNZIP_ERR_RECORD;
  ZipEntry entry;
  DunzipResult r = g_open->reader.entry(static_cast<uint64_t>(cmd.itemIndex), &entry);
  if (r != DUNZIP_OK) return r;

  const std::string given = cmd.destination;
  if (g_open->destination != given || g_open->longDestination.empty()) {
    g_open->workAhead.reset();
    g_open->destination = given;
    g_open->longDestination.clear();
  }
  const std::string& destination = g_open->longDestination.empty() ? given : g_open->longDestination;
  const zipfs::FileStatus dest = zipfs::status(destination);
  if (dest.exists && !dest.isDir) return DUNZIP_ERR_DESTINATION;
  if (!dest.exists && (cmd.createDestination == 0 || !zipfs::makeDirs(destination)))
    return DUNZIP_ERR_DESTINATION;
  if (g_open->longDestination.empty()) g_open->longDestination = longPathOf(given);

  ZipExtractOptions options;
  options.overwrite = cmd.replaceExisting != 0;
  options.restoreTimes = cmd.restoreTimes != 0;
  options.restoreReadOnly = cmd.restoreReadOnly != 0;
  options.makeFolders = cmd.makeFolders != 0;
  const bool hasPass = cmd.passPhraseFlag != 0 && *cmd.passPhrase != '\0';
  const ZipCipher keys(hasPass ? cmd.passPhrase : "");
  const ZipCipher* keysOrNull = hasPass ? &keys : nullptr;
  const uint64_t index = static_cast<uint64_t>(cmd.itemIndex);
  const std::string& target = g_open->longDestination;

  ZipWorkAhead* ahead = g_open->workAhead ? &g_open->workAhead->ahead : nullptr;
  if (ahead && (ahead->expectedIndex() != index || !ahead->sameSettings(target, keysOrNull, options))) {
    g_open->workAhead.reset();
    ahead = nullptr;
  }
  // Work goes ahead from the second call in rising order on, for the rest of the
  // archive, when the archive is kept between calls.
  if (!ahead && cmd.keepArchiveOpen != 0 && index > 0 && index == g_open->nextIndex &&
      index + 1 < g_open->reader.entryCount()) {
    g_open->workAhead.reset(new WorkAheadHold(g_open->path, target, keysOrNull, options, index + 1));
  }
  g_open->nextIndex = index + 1;
  if (ahead) return ahead->extract(g_open->reader, index, entry);
  return g_open->reader.extractWith(entry, target, keysOrNull, options);
}

}  // namespace

extern "C" int32_t dunzip(UnzipCommand* cmd) {
  if (cmd == nullptr) return DUNZIP_ERR_RECORD;
  if (cmd->structSize != static_cast<int32_t>(sizeof(UnzipCommand)) || cmd->function != 8 ||
      !nonEmpty(cmd->zipFile) || (cmd->passPhraseFlag != 0 && cmd->passPhrase == nullptr))
    return DUNZIP_ERR_RECORD;
  if (!nonEmpty(cmd->destination)) return DUNZIP_ERR_DESTINATION;
  CallLock hold;
  int32_t r = extractItem(*cmd);
  if (r != DUNZIP_OK || cmd->keepArchiveOpen == 0) releaseOpenArchive();
  return r;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&g_lock);
  } else if (reason == DLL_PROCESS_DETACH) {
    if (reserved != nullptr && g_open && g_open->workAhead) {
      // The process is ending and its other threads are gone: the temporary files
      // go, the rest is left to the system.
      g_open->workAhead->ahead.abandon();
      return TRUE;
    }
    releaseOpenArchive();
    DeleteCriticalSection(&g_lock);
  }
  return TRUE;
}
