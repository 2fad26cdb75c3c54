// The SHA-256 of a file, computed by the system's own implementation: CNG
// (bcrypt.dll) on Windows, libcrypto natively. The file is read through in
// large blocks. Portable header (no Windows headers).
#pragma once

#include <string>

enum class DigestOutcome {
  kDone,        // the digest is there
  kMissing,     // no file of that name
  kUnreadable,  // it could not be opened for reading (held by a writer, a
                // folder) or a read failed
  kNoDigest,    // the system's SHA-256 could not be used
};

// The file's SHA-256 as 64 lower-case hexadecimal digits in *hex, on kDone
// only. While it is read, other programs may read the file but not write it.
// Safe to call from several threads at once.
DigestOutcome Sha256OfFile(const std::string& path, std::string* hex);
