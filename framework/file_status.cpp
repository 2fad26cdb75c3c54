#include "framework/file_status.h"

#include <windows.h>
#include <aclapi.h>
#include <io.h>

#include <vector>

#include "framework/paths.h"
#include "framework/paths.h"
#include "framework/scoped_handles.h"
#include "framework/strings.h"

namespace {

// True when the system resolves the existing `path` somewhere else than at its
// own name in its own folder. False also when that cannot be told.
bool ResolvesElsewhere(const std::string& path) {
  WIN32_FIND_DATAA entry = {};
  {
    ScopedFind find(FindFirstFileA(path.c_str(), &entry));
    if (!find) return false;
  }
  const std::string full = FullPath(path);
  size_t slash = full.rfind('\\');
  if (slash == std::string::npos) return false;
  // The folder of "C:\name" is "C:\", not the current folder of drive C:.
  const std::string folder = full.substr(0, slash == 2 && full[1] == ':' ? 3 : slash);
  const std::string self = ResolvedPath(path);
  const std::string parent = ResolvedPath(folder);
  if (self.empty() || parent.empty()) return false;
  return !EqualsNoCase(self, JoinPath(parent, entry.cFileName));
}

}  // namespace

std::string ResolvedPathOf(HANDLE handle) {
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::vector<char> text(MAX_PATH + 1);
  DWORD length = GetFinalPathNameByHandleA(handle, text.data(), static_cast<DWORD>(text.size()),
                                           flags);
  // When the buffer is too small the call returns the size it needs, so a second try with that
  // size follows.
  if (length >= text.size()) {
    text.resize(length + 1);
    length = GetFinalPathNameByHandleA(handle, text.data(), static_cast<DWORD>(text.size()),
                                       flags);
  }
  if (length == 0 || length >= text.size()) return std::string();
  std::string resolved(text.data(), length);
  if (!resolved.empty() && resolved.back() == '\\') resolved.pop_back();
  return resolved;
}

std::string ResolvedPath(const std::string& path) {
  // No access rights are asked for and all sharing is allowed, so files in use can be resolved
  // too. FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened.
  ScopedHandle handle(CreateFileA(path.c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return handle ? ResolvedPathOf(handle.get()) : std::string();
}

bool PathExists(const std::string& path) {
  return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool PathIsWritable(const std::string& path) {
  // The C runtime's mode bits: 4 for reading plus 2 for writing.
  constexpr int kReadAndWrite = 6;
  return !path.empty() && _access(path.c_str(), kReadAndWrite) == 0;
}

PathKind GetPathKind(const std::string& path) {
  if (path.empty()) return PathKind::kMissing;
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  // Must come before the folder test: a junction carries both attributes and would otherwise be
  // reported as a folder to descend into.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
  return ResolvesElsewhere(path) ? PathKind::kLink : PathKind::kFile;
}

bool FileInUse(const std::string& path) {
  if (path.empty()) return false;
  // A link is opened as itself: it is replaced as a name, whatever holds the
  // file behind it.
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  auto refused = [&path](DWORD access) {
    ScopedHandle probe(CreateFileA(path.c_str(), access, 0, nullptr, OPEN_EXISTING, kFlags, nullptr));
    return probe ? ERROR_SUCCESS : GetLastError();
  };
  DWORD error = refused(GENERIC_WRITE);
  if (error == ERROR_ACCESS_DENIED) {
    // A folder, or a read-only file, which is asked for its removal as a name.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool readOnlyFile = attributes != INVALID_FILE_ATTRIBUTES &&
                              (attributes & FILE_ATTRIBUTE_READONLY) &&
                              !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    if (readOnlyFile) error = refused(DELETE);
  }
  // Only a sharing or lock violation is another program's doing; any other
  // refusal (an access list) is left to the step, which reports it.
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool IsFolderLink(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SameAccessList(const std::string& a, const std::string& b) {
  auto accessList = [](const std::string& folder, std::string* bytes) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS) {
      return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    const bool read = GetSecurityDescriptorControl(descriptor, &control, &revision) != 0;
    // No list at all (everyone may do anything) is not an empty list.
    bytes->assign(1, acl == nullptr ? 'n' : 'l');
    bytes->append(reinterpret_cast<const char*>(&control), sizeof(control));
    if (acl != nullptr) bytes->append(reinterpret_cast<const char*>(acl), acl->AclSize);
    LocalFree(descriptor);
    return read;
  };
  std::string first, second;
  return accessList(a, &first) && accessList(b, &second) && first == second;
}
