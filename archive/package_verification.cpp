#include "archive/package_verification.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/package_contract.h"
#include "archive/unpack_steps.h"
#include "env/package_paths.h"
#include "framework/file_digest.h"
#include "framework/file_io.h"
#include "framework/file_status.h"
#include "framework/strings.h"
#include "settings/archive_settings.h"
#include "ziplib/zip_crypt.h"
#include "ziplib/zip_reader.h"

namespace {

// Files hashed at once: the package's bytes are mostly in a few archives.
constexpr unsigned kHashThreads = 4;

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Damaged(const std::string& name) { return name + " is damaged or incomplete"; }

// What the check of one archive found.
struct ArchiveFinding {
  std::string name;
  std::string damage;       // the detail when it is not whole
  bool unreadable = false;  // and that is because it cannot be read
  bool encrypted = false;   // it has an encrypted member, which was tried
  bool opens = false;       // and the pass phrase opened it
  std::string tried;        // that member's name
  // That member decrypted but did not read back with its CRC: damage, or a
  // wrong pass phrase whose check byte happened to match (1 time in 256).
  std::string unreadMember;
};

ArchiveFinding CheckArchive(const std::string& path, const ZipCipher* keys) {
  ArchiveFinding finding;
  finding.name = FileNameOf(path);
  ZipReader reader;
  DunzipResult result = reader.open(path);
  if (result == DUNZIP_ERR_OPEN) {
    finding.damage = "cannot be opened for reading or a read failed";
    finding.unreadable = true;
    return finding;
  }
  if (result != DUNZIP_OK) {
    finding.damage = "no end record, or a central directory or member data that does not fit the file";
    return finding;
  }
  if (reader.checkLayout() != DUNZIP_OK) {
    finding.damage = "a member's local header does not lie in the file where its record says";
    return finding;
  }
  // The smallest encrypted file member that the unzip library reads.
  ZipEntry smallest;
  bool found = false;
  ZipEntry entry;
  for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) {
    const bool folder = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
    if (!entry.isEncrypted() || folder || (entry.flags & 0x40) != 0 ||
        (entry.method != 0 && entry.method != 8)) {
      continue;
    }
    if (!found || entry.compressedSize < smallest.compressedSize) smallest = entry;
    found = true;
  }
  if (!found) return finding;
  finding.encrypted = true;
  finding.tried = smallest.name;
  result = reader.test(smallest, keys);
  if (result == DUNZIP_OK) {
    finding.opens = true;
  } else if (result != DUNZIP_ERR_PASSWORD) {
    finding.unreadMember = smallest.name + " does not read back with its CRC";
  }
  return finding;
}

bool FileSize(const std::string& path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

// package.sha256's lines, without the one that names the list itself (a list
// made again over a folder that held it names itself; it cannot hold its own
// digest).
PackageDamage ReadChecksumFile(bool* present, std::vector<ChecksumLine>* lines) {
  const std::string path = InPackageDir(kPackageChecksumFile);
  *present = PathExists(path);
  if (!*present) return {};
  std::string text;
  uint64_t size = 0;
  if (!FileSize(path, &size) || size > kMaxChecksumFileSize ||
      !ReadWholeFile(path, &text, WhileRead::kNoWriters)) {
    return {std::string(kPackageChecksumFile) + " cannot be read",
            Format("%s: not a readable file of at most %u bytes", kPackageChecksumFile,
                   static_cast<unsigned>(kMaxChecksumFileSize))};
  }
  std::vector<ChecksumLine> read;
  size_t badLine = 0;
  if (!ReadChecksumText(text, &read, &badLine)) {
    return {Damaged(kPackageChecksumFile),
            Format("%s line %u: not a line of a SHA-256 and a file name of the package folder",
                   kPackageChecksumFile, static_cast<unsigned>(badLine))};
  }
  for (const ChecksumLine& line : read) {
    if (!EqualsNoCase(line.name, kPackageChecksumFile)) lines->push_back(line);
  }
  return {};
}

PackageDamage CheckArchives() {
  const std::string& passPhrase = ArchivePassPhrase();
  std::unique_ptr<ZipCipher> keys;
  if (!passPhrase.empty()) keys.reset(new ZipCipher(passPhrase.c_str()));
  std::vector<ArchiveFinding> findings;
  for (const PackageArchive& archive : kPackageArchives) {
    const std::string path =
        PackageArchiveToOpen(static_cast<PackageArchiveId>(&archive - kPackageArchives));
    if (!PathExists(path)) continue;
    findings.push_back(CheckArchive(path, keys.get()));
    const ArchiveFinding& last = findings.back();
    if (!last.damage.empty()) {
      return {last.unreadable ? last.name + " cannot be read" : Damaged(last.name),
              last.name + ": " + last.damage};
    }
  }
  const ArchiveFinding* firstShut = nullptr;
  bool anyOpens = false;
  for (const ArchiveFinding& finding : findings) {
    if (!finding.encrypted) continue;
    anyOpens = anyOpens || finding.opens;
    if (!finding.opens && firstShut == nullptr) firstShut = &finding;
  }
  if (firstShut == nullptr) return {};
  // Where the pass phrase opens another archive, a member that did not read
  // back is damage.
  for (const ArchiveFinding& finding : findings) {
    if (anyOpens && !finding.unreadMember.empty()) {
      return {Damaged(finding.name), finding.name + ": " + finding.unreadMember};
    }
  }
  const std::string detail = firstShut->name + ": its member " + firstShut->tried +
                             " does not open with the pass phrase of " + kArchiveSettingsFile;
  if (anyOpens) {
    return {firstShut->name + " does not open with the pass phrase of " + kArchiveSettingsFile, detail};
  }
  if (!PathExists(ArchiveSettingsPath())) return {std::string(kArchiveSettingsFile) + " is missing", detail};
  if (passPhrase.empty()) return {Damaged(kArchiveSettingsFile), detail};
  return {std::string("the pass phrase of ") + kArchiveSettingsFile + " opens no archive", detail};
}

}  // namespace

// The listed files and their digests, shared by the threads that hash them.
struct PackageCheck::Hashes {
  struct File {
    ChecksumLine line;
    std::string path;
    DigestOutcome outcome = DigestOutcome::kNoDigest;
    std::string digest;
  };
  std::vector<File> files;
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;

  void Work() {
    for (size_t i = next++; i < files.size(); i = next++) {
      files[i].outcome = Sha256OfFile(files[i].path, &files[i].digest);
    }
  }
  void Join() {
    for (std::thread& thread : threads) thread.join();
    threads.clear();
  }
};

PackageCheck::PackageCheck() = default;

PackageCheck::~PackageCheck() {
  if (hashes_) hashes_->Join();
}

PackageDamage PackageCheck::Start() {
  PackageDamage damage = CheckArchives();
  if (!damage.cause.empty()) return damage;
  bool present = false;
  std::vector<ChecksumLine> lines;
  damage = ReadChecksumFile(&present, &lines);
  if (!damage.cause.empty() || !present) return damage;
  hashes_.reset(new Hashes);
  for (const ChecksumLine& line : lines) {
    Hashes::File file;
    file.line = line;
    file.path = InPackageDir(line.name);
    // What is not there at all is told at once.
    if (!PathExists(file.path)) {
      hashes_.reset();
      return {line.name + " is missing",
              line.name + ": listed in " + kPackageChecksumFile + ", not in the package folder"};
    }
    hashes_->files.push_back(file);
  }
  Hashes* hashes = hashes_.get();
  const size_t count = hashes->files.size() < kHashThreads ? hashes->files.size() : kHashThreads;
  for (size_t i = 0; i < count; ++i) {
    try {
      hashes->threads.emplace_back([hashes] { hashes->Work(); });
    } catch (const std::system_error&) {
      break;  // the threads there take the rest; without any, Finish does it
    }
  }
  return {};
}

PackageDamage PackageCheck::Finish() {
  if (!hashes_) return {};
  std::unique_ptr<Hashes> hashes = std::move(hashes_);
  hashes->Work();
  hashes->Join();
  for (const Hashes::File& file : hashes->files) {
    const std::string& name = file.line.name;
    switch (file.outcome) {
      case DigestOutcome::kDone:
        if (file.digest == file.line.digest) continue;
        return {Damaged(name), name + ": its SHA-256 is " + file.digest + ", " +
                                   kPackageChecksumFile + " lists " + file.line.digest};
      case DigestOutcome::kMissing:
        return {name + " is missing",
                name + ": listed in " + kPackageChecksumFile + ", not in the package folder"};
      case DigestOutcome::kUnreadable:
        return {name + " cannot be read", name + ": cannot be opened for reading or a read failed"};
      case DigestOutcome::kNoDigest:
        return {name + " cannot be checked", name + ": the system's SHA-256 is not available"};
    }
  }
  return {};
}

PackageDamage FindPackageDamage() {
  PackageCheck check;
  PackageDamage damage = check.Start();
  return damage.cause.empty() ? check.Finish() : damage;
}
