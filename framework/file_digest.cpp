#include "framework/file_digest.h"

#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>

#include "framework/scoped_handles.h"
#else
#include <cerrno>
#include <cstdio>

#include <openssl/evp.h>

#include "framework/scoped_resource.h"
#endif

namespace {

constexpr size_t kBlock = 1 << 20;
constexpr size_t kDigestBytes = 32;

std::string Hex(const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

#ifdef _WIN32

struct AlgorithmTraits {
  static BCRYPT_ALG_HANDLE Invalid() { return nullptr; }
  static bool Valid(BCRYPT_ALG_HANDLE h) { return h != nullptr; }
  static void Close(BCRYPT_ALG_HANDLE h) { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashTraits {
  static BCRYPT_HASH_HANDLE Invalid() { return nullptr; }
  static bool Valid(BCRYPT_HASH_HANDLE h) { return h != nullptr; }
  static void Close(BCRYPT_HASH_HANDLE h) { BCryptDestroyHash(h); }
};

bool Succeeded(NTSTATUS status) { return status >= 0; }

#else

struct DigestContextTraits {
  static EVP_MD_CTX* Invalid() { return nullptr; }
  static bool Valid(EVP_MD_CTX* c) { return c != nullptr; }
  static void Close(EVP_MD_CTX* c) { EVP_MD_CTX_free(c); }
};

#endif

}  // namespace

#ifdef _WIN32

DigestOutcome Sha256OfFile(const std::string& path, std::string* hex) {
  ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? DigestOutcome::kMissing
                                                                         : DigestOutcome::kUnreadable;
  }
  ScopedResource<BCRYPT_ALG_HANDLE, AlgorithmTraits> algorithm;
  ScopedResource<BCRYPT_HASH_HANDLE, HashTraits> hash;
  if (!Succeeded(BCryptOpenAlgorithmProvider(algorithm.receive(), BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !Succeeded(BCryptCreateHash(algorithm.get(), hash.receive(), nullptr, 0, nullptr, 0, 0))) {
    return DigestOutcome::kNoDigest;
  }
  std::vector<unsigned char> block(kBlock);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
      return DigestOutcome::kUnreadable;
    }
    if (got == 0) break;
    if (!Succeeded(BCryptHashData(hash.get(), block.data(), got, 0))) return DigestOutcome::kNoDigest;
  }
  unsigned char digest[kDigestBytes];
  if (!Succeeded(BCryptFinishHash(hash.get(), digest, sizeof(digest), 0))) return DigestOutcome::kNoDigest;
  *hex = Hex(digest, sizeof(digest));
  return DigestOutcome::kDone;
}

#else

DigestOutcome Sha256OfFile(const std::string& path, std::string* hex) {
  ScopedFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return errno == ENOENT || errno == ENOTDIR ? DigestOutcome::kMissing : DigestOutcome::kUnreadable;
  ScopedResource<EVP_MD_CTX*, DigestContextTraits> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return DigestOutcome::kNoDigest;
  }
  std::vector<unsigned char> block(kBlock);
  for (;;) {
    const size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got > 0 && EVP_DigestUpdate(context.get(), block.data(), got) != 1) return DigestOutcome::kNoDigest;
    if (got < block.size()) {
      if (std::ferror(file.get())) return DigestOutcome::kUnreadable;
      break;
    }
  }
  unsigned char digest[kDigestBytes];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != kDigestBytes) {
    return DigestOutcome::kNoDigest;
  }
  *hex = Hex(digest, kDigestBytes);
  return DigestOutcome::kDone;
}

#endif
