#include "archive/unzip.h"

#include <cstring>
#include <vector>

#include "archive/zip_binding.h"
#include "framework/file_status.h"
#include "framework/strings.h"
#include "framework/temp_names.h"
#include "settings/archive_settings.h"
#include "trace/install_trace.h"
#include "trace/run_failures.h"

namespace {

constexpr int32_t kExtractItem = 8;

// Whether this run has named why no archive can be read (TraceUnzipCausesOnce).
bool g_unzipCausesTraced = false;

}  // namespace

UnzipCommand MakeUnzipCommand(const char* archive, const char* destination, int mode,
                              const char* passPhrase) {
  UnzipCommand command;
  std::memset(&command, 0, sizeof(command));
  command.structSize = sizeof(UnzipCommand);
  command.function = kExtractItem;
  command.zipFile = archive;
  command.itemIndex = 0;
  command.destination = destination;
  command.replaceExisting = 1;
  command.createDestination = 1;
  command.restoreTimes = mode == 1 ? 0 : 1;
  command.restoreReadOnly = command.restoreTimes;
  command.makeFolders = 1;
  command.keepArchiveOpen = 1;
  // Archives without encryption need no pass phrase: without a setting the
  // flag stays 0 and no pointer is passed.
  if (passPhrase != nullptr && *passPhrase != '\0') {
    command.passPhraseFlag = 1;
    command.passPhrase = passPhrase;
  }
  return command;
}

namespace {

// Names, once per run, why no archive can be read as it should: the unzip
// library or its entry point missing, or the archive settings not readable.
// The pass phrase itself is never written.
void TraceUnzipCausesOnce() {
  if (g_unzipCausesTraced) return;
  g_unzipCausesTraced = true;
  const ZipLibrary& library = DunzipLibrary();
  if (library.module == nullptr) {
    WriteTrace(Format("Unzip library not loaded: %s", library.fileName));
  } else if (DunzipEntryPoint() == nullptr) {
    WriteTrace(Format("Unzip library has no dunzip function: %s", library.fileName));
  }
  if (ArchivePassPhrase().empty()) {
    WriteTrace("Archive settings not readable: " + ArchiveSettingsPath());
  }
}

// The outcome that a last answer of "dunzip" (any but 0) stands for.
UnzipOutcome UnzipOutcomeOfCode(int32_t code) {
  switch (code) {
    case DUNZIP_END: return UnzipOutcome::kUnzipped;
    case DUNZIP_ERR_OPEN: return UnzipOutcome::kArchiveMissing;
    case DUNZIP_ERR_FORMAT:
    case DUNZIP_ERR_CRC:
    case DUNZIP_ERR_DATA: return UnzipOutcome::kDamaged;
    case DUNZIP_ERR_METHOD:
    case DUNZIP_ERR_ENCRYPTION: return UnzipOutcome::kUnsupported;
    case DUNZIP_ERR_PASSWORD: return UnzipOutcome::kWrongPassPhrase;
    case DUNZIP_ERR_UNSAFE_NAME:
    case DUNZIP_ERR_LINK: return UnzipOutcome::kUnsafeMember;
    case DUNZIP_ERR_WRITE:
    case DUNZIP_ERR_DESTINATION:
    case DUNZIP_ERR_EXISTS: return UnzipOutcome::kCouldNotWrite;
    default: return UnzipOutcome::kLibraryError;
  }
}

}  // namespace

UnzipOutcome UnzipArchive(const std::string& archive, const std::string& destination, int mode) {
  TraceUnzipCausesOnce();
  // The library writes each member beside its destination under a "~dz" name first.
  NoteTemporaryFolder(destination);
  // Private copies of the two paths for the duration of the calls.
  std::vector<char> archiveText(archive.c_str(), archive.c_str() + archive.size() + 1);
  std::vector<char> destinationText(destination.c_str(),
                                    destination.c_str() + destination.size() + 1);
  const std::string& passPhrase = ArchivePassPhrase();
  UnzipCommand command =
      MakeUnzipCommand(archiveText.data(), destinationText.data(), mode, passPhrase.c_str());
  int32_t code;
  do {
    DunzipFunction dunzip = DunzipEntryPoint();
    if (dunzip == nullptr) return UnzipOutcome::kLibraryMissing;
    code = dunzip(&command);
    ++command.itemIndex;
  } while (code == DUNZIP_OK);
  return UnzipOutcomeOfCode(code);
}

UnzipOutcome UnzipReported(const std::string& archive, const std::string& destination, int mode,
                           const char* failedFormat, const char* unzippedFormat) {
  const UnzipOutcome outcome = UnzipArchive(archive, destination, mode);
  if (outcome == UnzipOutcome::kUnzipped) {
    if (unzippedFormat != nullptr) {
      WriteTrace(Format(unzippedFormat, archive.c_str(), destination.c_str()));
    }
    return outcome;
  }
  const std::string failed = Format(failedFormat, archive.c_str(), destination.c_str());
  // An archive the package does not carry is not a failure of the run; one it
  // carries that did not extract is.
  if (PathExists(archive)) {
    TraceRunFailure(failed, "could not unzip " + archive);
  } else {
    WriteTrace(failed);
  }
  return outcome;
}

void ResetUnzipCauses() { g_unzipCausesTraced = false; }
