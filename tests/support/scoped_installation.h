// An installed application for the length of a test: the run's process-wide
// values at their start (ResetRunState) on both ends, the application profile,
// a test root on C: made anew, a home folder below it recorded as home_path in
// the machine-wide application key, and on request a package folder that
// PackageDir and PackageTagPath name. A unit test's fixture holds one as a
// member; its SetUp adds only what the test itself needs.
#pragma once

#include <string>
#include <vector>

class ScopedInstallation {
 public:
  // Whether the test puts host symbolic links below the root; they are removed
  // (the links only) before each removal of the root, which would otherwise
  // reach through them.
  enum class Links { kNone, kHostLinks };
  // `root` is a folder of the test's own on C: (removed first and at the end);
  // the home folder is root\<home>, a long name with a blank by default. An
  // empty `home` makes no home folder and records none.
  explicit ScopedInstallation(const std::string& root, const std::string& home = "Qel Home",
                              Links links = Links::kNone);
  // Puts the current folder back, removes the root and the application's
  // keys (HKLM and HKCU), and resets the run's values again.
  ~ScopedInstallation();
  ScopedInstallation(const ScopedInstallation&) = delete;
  ScopedInstallation& operator=(const ScopedInstallation&) = delete;

  // root\<sub>.
  std::string At(const std::string& sub) const;
  // The home folder in the long form in which it is recorded; empty without one.
  const std::string& Home() const { return home_; }
  // Makes root\<sub> for each one, with its parents; true when all exist.
  bool Make(const std::vector<std::string>& subs) const;
  // Makes root\<name> and points PackageDir at it and PackageTagPath at its
  // package.tag; returns the folder.
  std::string UsePackageFolder(const std::string& name = "package") const;

 private:
  void RemoveRoot() const;

  std::string root_;
  std::string home_;
  Links links_;
  std::string savedCurrentDir_;
};
