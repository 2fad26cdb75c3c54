// Helpers of the settings tests: QelData.ini files written by the project's own
// scrambler, the "Options" entries of the application profile read and set
// as raw registry values, and a small installation (home folder, profile,
// package folder for the trace) for tests that call the settings steps
// in-process.
#pragma once

#include <string>
#include <vector>

#include "tests/support/scoped_installation.h"

// The QelData.ini files the tests use.
enum class QelData {
  kMissing,            // no file
  kEnabled0,           // [APM] ENABLED=0, scrambled
  kEnabled1,           // [APM] ENABLED=1, scrambled
  kEmptyBody,          // a header (N = 0) and no blocks
  kShorterThanHeader,  // 3 bytes
};

// Writes (or, for kMissing, removes) QelData.ini at `path`. True on success.
bool WriteQelData(const std::string& path, QelData kind);
const char* QelDataName(QelData kind);

// HKCU\Software\QelConfigurator\CfgApp\Options.
extern const char kOptionsKey[];
// "Pricing Model" as stored: its DWORD, -1 when absent, -2 when it is there but
// not a REG_DWORD.
int StoredPricingModel();
// Sets "Pricing Model" to a DWORD, or removes it for -1.
void SetStoredPricingModel(int model);
void SetSalesChannelLogin(const std::string& login);

// A ScopedInstallation whose home folder has bin\, with PackageDir pointing at
// a folder of its own (so that the trace can be read) and the current folder
// in another, for the length of a test.
class ScopedSettingsInstallation {
 public:
  ScopedSettingsInstallation();
  ~ScopedSettingsInstallation();
  ScopedSettingsInstallation(const ScopedSettingsInstallation&) = delete;
  ScopedSettingsInstallation& operator=(const ScopedSettingsInstallation&) = delete;

  std::string DataPath() const;  // HomeDir\bin\QelData.ini
  std::string TracePath() const;  // the package folder's qel_inst.trc
  std::vector<std::string> TraceEntries() const;
  // Files below the work root, the current folder's and the package folder's
  // temp.dat: whatever plain or scrambled copy a step left on disk.
  std::vector<std::string> LeftOnDisk() const;

 private:
  ScopedInstallation installation_;
};
