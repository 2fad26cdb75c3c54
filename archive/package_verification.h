// The package check before the first change: every file that package.sha256
// lists is in the package folder with that SHA-256, and every archive that the
// unpack steps will open from the package folder is a whole zip archive whose
// encrypted members open with the pass phrase of qel_inst.dat. It reads the
// package and writes nothing.
#pragma once

#include <memory>
#include <string>

// What the check found wrong first, for the run's stop.
struct PackageDamage {
  // The first bad file and why, as the stop names it: "lib.zip is damaged or
  // incomplete", "the pass phrase of qel_inst.dat opens no archive". Empty
  // when the package is whole.
  std::string cause;
  // What was found, for the trace: "lib.zip: its SHA-256 is ..., package.sha256
  // lists ...".
  std::string detail;
};

// The check in two halves, so that the files' digests are computed beside the
// unpack steps, which write only into the run's work folders. Start checks the
// archives in unpack order (each read as far as its central directory, every
// member's local header and one encrypted member, the smallest, decrypted and
// inflated in memory with its CRC checked), then reads package.sha256 when the
// package has it and finds every file it lists there, and starts hashing those
// files on threads of their own. Finish waits for the digests. Each answers
// the first damage it found. An archive the package does not carry is no
// damage (the run goes on without it); a file package.sha256 lists is.
class PackageCheck {
 public:
  PackageCheck();
  // Waits for the threads that Start began and Finish did not wait for.
  ~PackageCheck();
  PackageCheck(const PackageCheck&) = delete;
  PackageCheck& operator=(const PackageCheck&) = delete;

  PackageDamage Start();
  PackageDamage Finish();

 private:
  struct Hashes;
  std::unique_ptr<Hashes> hashes_;
};

// Start and Finish at once.
PackageDamage FindPackageDamage();
