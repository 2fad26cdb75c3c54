#include "tools/pkgbuild/pack_build.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "archive/package_contract.h"
#include "framework/file_digest.h"
#include "settings/archive_settings.h"
#include "tools/pkgbuild/pack_progress.h"
#include "tools/pkgbuild/package_layout.h"
#include "ziplib/zip_writer.h"

const char* const kPackagePrograms[3] = {"qel_inst.exe", "DUNZIP32.DLL", "DZIP32.DLL"};

namespace fs = std::filesystem;

namespace {

// Lies inside the package folder. Write deletes an existing folder of this name before it starts.
const char kWorkFolder[] = "qel_pack.tmp";
constexpr int kLevel = 6;
// With 15 tag lines the summary prints 12 and then "... and 3 more".
constexpr size_t kTagLinesShown = 12;

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// DzipResult grows; a value outside the enum reaches the last return.
const char* DzipText(DzipResult result) {
  switch (result) {
    case DZIP_OK: return "no error";
    case DZIP_ERR_RECORD: return "the writer was called wrongly";
    case DZIP_ERR_INPUT: return "a staged file could not be read";
    case DZIP_ERR_CREATE: return "the archive could not be created";
    case DZIP_ERR_WRITE: return "writing the archive failed (is the disk full?)";
    case DZIP_ERR_NAME: return "a name cannot be stored";
    case DZIP_ERR_DEFLATE: return "the compressor failed";
  }
  return "unknown error";
}

// Figures of one written archive. Only those of the plan's own archives reach summaries_; of a
// nested archive's figures the caller uses just `packed`.
struct ArchiveSummary {
  std::string name;
  size_t members = 0;
  uint64_t size = 0;
  uint64_t packed = 0;
  // Names of the archives nested directly in this one; deeper levels are not passed up.
  std::vector<std::string> holds;
};

class PackageWriter {
 public:
  PackageWriter(const std::string& package, const std::string& passPhrase, const ProgramSigner* signer)
      : package_(package), passPhrase_(passPhrase), signer_(signer) {}
  ~PackageWriter() {
    std::error_code ec;
    fs::remove_all(work_, ec);
  }

  bool Write(StagingPlan& plan, const std::string& programs);
  void PrintSummary(const StagingPlan& plan, const std::string& programs) const;
  void RemoveWritten();

 private:
  bool WriteArchive(StagedArchive& archive, const fs::path& path, ArchiveSummary* summary);
  bool WriteText(const fs::path& path, const std::string& text);
  // package.sha256: the SHA-256 of every file written, last.
  bool WriteChecksums(const StagingPlan& plan);
  bool Fail(const std::string& what) {
    std::fprintf(stderr, "qel_pack: %s\n", what.c_str());
    return false;
  }

  fs::path package_;
  fs::path work_;
  const std::string& passPhrase_;
  const ProgramSigner* signer_;
  bool createdFolder_ = false;
  std::vector<fs::path> written_;
  int nestedCount_ = 0;
  std::vector<ArchiveSummary> summaries_;
  size_t checksummed_ = 0;
};

// Works depth first: a nested archive must be complete on disk before the one around it can take
// it in as a file. The plan is changed on the way, since the entries of nested archives get their
// disk path here.
bool PackageWriter::WriteArchive(StagedArchive& archive, const fs::path& path,
                                 ArchiveSummary* summary) {
  for (StagedArchive& nested : archive.nested) {
    // The number is taken before the recursion: the first nested archive is nested1.zip, and one
    // inside it becomes nested2.zip.
    const fs::path nestedPath = work_ / ("nested" + std::to_string(++nestedCount_) + ".zip");
    ArchiveSummary inner;
    if (!WriteArchive(nested, nestedPath, &inner)) return false;
    for (StagedEntry& entry : archive.entries) {
      // The plan leaves the disk path of a nested archive's entry empty, which is how the entry is
      // told from a staged file that happens to have the same name.
      if (entry.diskPath.empty() && !entry.folder && entry.zipName == nested.fileName) {
        entry.diskPath = nestedPath.string();
        entry.size = inner.packed;
        entry.mtime = 0;
      }
    }
    summary->holds.push_back(nested.fileName);
  }

  ZipWriter writer;
  DzipResult result = writer.create(path.string(), archive.encrypted ? passPhrase_.c_str() : nullptr,
                                    kLevel);
  if (result != DZIP_OK) return Fail(archive.fileName + ": " + DzipText(result));
  // Must come after the loop above: only there do the entries of nested archives get the size that
  // progress.Add counts later.
  Progress progress(archive.fileName, archive.Bytes());
  for (const StagedEntry& entry : archive.entries) {
    result = entry.folder ? writer.addFolder(entry.zipName, entry.mtime)
                          : writer.addFile(entry.diskPath, entry.zipName);
    if (result != DZIP_OK) {
      return Fail(archive.fileName + ": " + entry.zipName + ": " + DzipText(result));
    }
    progress.Add(entry.size);
  }
  result = writer.finish();
  if (result != DZIP_OK) return Fail(archive.fileName + ": " + DzipText(result));

  std::error_code ec;
  summary->name = archive.fileName;
  summary->members = archive.entries.size();
  summary->size = archive.Bytes();
  // Read only after finish() has succeeded, when the archive is complete.
  summary->packed = fs::file_size(path, ec);
  return true;
}

bool PackageWriter::WriteText(const fs::path& path, const std::string& text) {
  // Binary mode keeps the "\r\n" of the tag file as it is; text mode on Windows would turn it into
  // "\r\r\n".
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  written_.push_back(path);
  out << text;
  // Closing flushes the buffer, so a full disk shows up in the stream state tested on the next
  // line.
  out.close();
  return static_cast<bool>(out) || Fail("cannot write " + path.string());
}

bool PackageWriter::Write(StagingPlan& plan, const std::string& programs) {
  std::error_code ec;
  if (!fs::exists(package_, ec)) {
    if (!fs::create_directories(package_, ec)) return Fail("cannot create " + package_.string());
    createdFolder_ = true;
  }
  work_ = package_ / kWorkFolder;
  fs::remove_all(work_, ec);
  if (!fs::create_directory(work_, ec)) return Fail("cannot create " + work_.string());

  for (StagedArchive& archive : plan.archives) {
    const fs::path path = package_ / archive.fileName;
    written_.push_back(path);
    ArchiveSummary summary;
    if (!WriteArchive(archive, path, &summary)) return false;
    summaries_.push_back(summary);
  }
  fs::remove_all(work_, ec);

  const fs::path settings = package_ / kArchiveSettingsFile;
  written_.push_back(settings);
  if (!WriteArchiveSettings(settings.string(), passPhrase_, plan.codePage)) {
    return Fail("cannot write " + settings.string());
  }
  std::string tags;
  for (const std::string& line : plan.tagLines) tags += line + "\r\n";
  if (!WriteText(package_ / kPackageTagFile, tags)) return false;
  if (plan.identity.Given() &&
      !WriteText(package_ / kPackageIdentityFile, PackageIdentityText(plan.identity))) {
    return false;
  }

  // The programs, signed on the way in when asked: package.sha256 lists them as signed.
  for (const char* program : kPackagePrograms) {
    const fs::path source = fs::path(programs) / program;
    const fs::path target = package_ / program;
    written_.push_back(target);
    if (signer_ != nullptr) {
      std::string why;
      if (!signer_->Sign(source.string(), target.string(), &why)) {
        return Fail("cannot sign " + source.string() + ": " + why);
      }
      continue;
    }
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return Fail("cannot copy " + source.string() + ": " + ec.message());
  }
  return WriteChecksums(plan);
}

bool PackageWriter::WriteChecksums(const StagingPlan& plan) {
  std::vector<std::string> names(std::begin(kPackagePrograms), std::end(kPackagePrograms));
  names.push_back(kArchiveSettingsFile);
  names.push_back(kPackageTagFile);
  if (plan.identity.Given()) names.push_back(kPackageIdentityFile);
  for (const StagedArchive& archive : plan.archives) names.push_back(archive.fileName);
  std::string lines;
  for (const std::string& name : names) {
    std::string digest;
    if (Sha256OfFile((package_ / name).string(), &digest) != DigestOutcome::kDone) {
      return Fail("cannot read " + (package_ / name).string() + " back for its SHA-256");
    }
    lines += ChecksumLineFor(digest, name) + "\n";
  }
  checksummed_ = names.size();
  return WriteText(package_ / kPackageChecksumFile, lines);
}

// Meant for the case that Write returned false. In a folder that was there before, only recorded
// paths are deleted and other files stay; a recorded path that was never created is no error for
// fs::remove.
void PackageWriter::RemoveWritten() {
  std::error_code ec;
  fs::remove_all(work_, ec);
  if (createdFolder_) {
    fs::remove_all(package_, ec);
    return;
  }
  for (const fs::path& path : written_) {
    fs::remove(path, ec);
    fs::remove(path.string() + ".~dz", ec);  // the writer's temporary name
  }
}

void PackageWriter::PrintSummary(const StagingPlan& plan, const std::string& programs) const {
  std::printf("\nPackage %s\n", package_.string().c_str());
  std::printf("  %-16s %8s %11s %11s\n", "archive", "members", "size", "packed");
  size_t members = 0;
  uint64_t size = 0;
  uint64_t packed = 0;
  for (const ArchiveSummary& summary : summaries_) {
    std::printf("  %-16s %8zu %11s %11s\n", summary.name.c_str(), summary.members,
                FormatSize(summary.size).c_str(), FormatSize(summary.packed).c_str());
    if (!summary.holds.empty()) {
      std::string line;
      size_t shown = 0;
      for (const std::string& name : summary.holds) {
        if (line.size() + name.size() > 60) break;
        line += (line.empty() ? "" : ", ") + name;
        ++shown;
      }
      if (shown < summary.holds.size()) {
        line += " and " + std::to_string(summary.holds.size() - shown) + " more";
      }
      std::printf("      holds %s\n", line.c_str());
    }
    members += summary.members;
    size += summary.size;
    packed += summary.packed;
  }
  const std::string total =
      std::to_string(summaries_.size()) + (summaries_.size() == 1 ? " archive" : " archives");
  std::printf("  %-16s %8zu %11s %11s\n", total.c_str(), members, FormatSize(size).c_str(),
              FormatSize(packed).c_str());
  if (!plan.leftOut.empty()) {
    std::printf("  %-16s the installer goes on without them\n", "left out");
    for (const LeftOutArchive& archive : plan.leftOut) {
      std::printf("      %s (%s)\n", archive.name.c_str(), archive.why.c_str());
    }
  }
  std::printf("  %-16s the pass phrase, scrambled, and the names' code page, %u\n",
              kArchiveSettingsFile, plan.codePage);
  std::printf("  %-16s qel_inst.exe, DUNZIP32.DLL, DZIP32.DLL from %s\n", "programs",
              programs.c_str());
  if (signer_ != nullptr) {
    std::printf("      signed by %s (Authenticode, SHA-256%s%s)\n", signer_->signer().c_str(),
                signer_->timestampUrl().empty() ? "" : ", time-stamped by ",
                signer_->timestampUrl().c_str());
  }
  std::printf("  %-16s %zu tag lines\n", kPackageTagFile, plan.tagLines.size());
  for (size_t i = 0; i < plan.tagLines.size() && i < kTagLinesShown; ++i) {
    std::printf("      %s\n", NameShown(plan.tagLines[i], plan.codePage).c_str());
  }
  if (plan.tagLines.size() > kTagLinesShown) {
    std::printf("      ... and %zu more in %s\n", plan.tagLines.size() - kTagLinesShown, kPackageTagFile);
  }
  std::printf("  %-16s the SHA-256 of each of the %zu files, for checking a copy\n",
              kPackageChecksumFile, checksummed_);
  if (plan.identity.Given()) {
    std::printf("  %-16s %s\n", kPackageIdentityFile, PackageIdentityLabel(plan.identity).c_str());
  }
}

}  // namespace

std::string FindProgramsFolder(const std::vector<std::string>& candidates,
                               std::vector<std::string>* missing) {
  // A candidate with a gap is still searched to the end, so `missing` names each absent program.
  // Lines are appended and stay even when a later candidate is returned; an empty candidate adds
  // none.
  for (const std::string& folder : candidates) {
    if (folder.empty()) continue;
    bool complete = true;
    for (const char* program : kPackagePrograms) {
      std::error_code ec;
      if (!fs::is_regular_file(fs::path(folder) / program, ec)) {
        complete = false;
        if (missing) missing->push_back((fs::path(folder) / program).string() + " is missing");
      }
    }
    if (complete) return folder;
  }
  return std::string();
}

std::string PackageFolderProblem(const std::string& package) {
  std::error_code ec;
  const fs::path path(package);
  if (!fs::exists(path, ec)) return std::string();
  // Has to precede is_empty, which for a regular file would tell whether its length is zero.
  if (!fs::is_directory(path, ec)) return package + " is a file, not a folder";
  if (!fs::is_empty(path, ec)) {
    return package + " is not empty: give a new or empty folder for the package";
  }
  return std::string();
}

bool WritePackage(StagingPlan& plan, const std::string& package, const std::string& programs,
                  const std::string& passPhrase, const ProgramSigner* signer) {
  PackageWriter writer(package, passPhrase, signer);
  if (!writer.Write(plan, programs)) {
    writer.RemoveWritten();
    std::fprintf(stderr, "qel_pack: no package written\n");
    return false;
  }
  writer.PrintSummary(plan, programs);
  return true;
}
