// DUNZIP32.DLL: the installer's unzip library.  Exports "dunzip" (cdecl), which
// extracts one member of an archive per call, as described in dunzip.h.
//
// How the record's words are read:
//   structSize  must be 142; function must be 8 (extract one item).
//   zipFile     archive path; must be non-null and non-empty.
//   destination folder the members land in, under their stored names (folders
//               included); must be non-null and non-empty, else DUNZIP_ERR_DESTINATION.
//   itemIndex   the member to extract, from 0; past the last one: DUNZIP_END.
//   option36    1: an existing file is replaced (its read-only bit cleared first);
//               0: an existing file is kept and the item answers DUNZIP_ERR_EXISTS.
//   option40    1: a missing destination folder is created, parents included;
//               0: a missing destination folder is DUNZIP_ERR_DESTINATION.
//   modeOption48 1: files get the modification time stored in the archive;
//               0: they keep the time they were written.
//   modeOption52 1: a member stored as read-only is made read-only; 0: all files
//               are left writable.
//   option56    1: folder members create their folders (even empty ones);
//               0: folder members are passed over (DUNZIP_OK), folders are still
//               made where files need them.
//   option108   1: the archive stays open between calls (see below); 0: it is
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
// The library prints and logs nothing; the pass phrase is never kept beyond a call.
#include <windows.h>

#include <memory>
#include <string>

#include "dunzip.h"
#include "zip_file.h"
#include "zip_reader.h"

namespace {

// The archive left open for the next call.
struct OpenArchive {
  std::string path;
  uint64_t size = 0;
  int64_t mtime = 0;
  ZipReader reader;
};

CRITICAL_SECTION g_lock;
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

  const std::string destination = cmd.destination;
  const zipfs::FileStatus dest = zipfs::status(destination);
  if (dest.exists && !dest.isDir) return DUNZIP_ERR_DESTINATION;
  if (!dest.exists && (cmd.option40 == 0 || !zipfs::makeDirs(destination)))
    return DUNZIP_ERR_DESTINATION;

  ZipExtractOptions options;
  options.overwrite = cmd.option36 != 0;
  options.restoreTimes = cmd.modeOption48 != 0;
  options.restoreReadOnly = cmd.modeOption52 != 0;
  options.makeFolders = cmd.option56 != 0;
  const char* pass = cmd.passPhraseFlag != 0 ? cmd.passPhrase : nullptr;
  return g_open->reader.extract(entry, destination, pass, options);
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
  if (r != DUNZIP_OK || cmd->option108 == 0) releaseOpenArchive();
  return r;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&g_lock);
  } else if (reason == DLL_PROCESS_DETACH) {
    releaseOpenArchive();
    DeleteCriticalSection(&g_lock);
  }
  return TRUE;
}
