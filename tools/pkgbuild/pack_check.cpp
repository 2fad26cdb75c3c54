/*
 * Checks a package folder the way the installer will meet it, prints findings as ok, FAIL and note
 * lines, and returns whether nothing failed. One Checker does the work: it reads the checksums,
 * programs and settings first, then test-extracts the archives into a scratch folder, including
 * the archives nested in them. The settings step supplies the pass phrase and code page that the
 * archive tests read with. While walking the archives the Checker collects item names, registry
 * files and server file names, which the registry and tag steps at the end compare against. Notes
 * and left-out archives change the closing sentence but not the result; FAIL lines alone decide
 * it.
 */
#include "tools/pkgbuild/pack_check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <system_error>
#include <vector>

#include "archive/package_contract.h"
#include "deploy/reg_file_listing.h"
#include "deploy/text_lines.h"
#include "framework/file_digest.h"
#include "framework/file_io.h"
#include "framework/paths.h"
#include "framework/strings.h"
#include "settings/archive_settings.h"
#include "tools/pkgbuild/pack_build.h"
#include "tools/pkgbuild/pack_manifest.h"
#include "tools/pkgbuild/pack_progress.h"
#include "tools/pkgbuild/package_layout.h"
#include "tools/pkgbuild/program_check.h"
#include "ziplib/zip_code_pages.h"
#include "ziplib/zip_crypt.h"
#include "ziplib/zip_names.h"
#include "ziplib/zip_reader.h"

namespace fs = std::filesystem;

namespace {

// The limit holds for one archive at a time. Failures beyond it are still counted and summed up in
// one further line, so a badly damaged archive cannot flood the output.
constexpr size_t kMemberFailuresShown = 10;

// Each text is printed after a label and a colon, so it is worded as the rest of a sentence. The
// switch has no default, which lets a compiler that warns about unhandled enumerators point out a
// new result code.
const char* DunzipText(DunzipResult result) {
  switch (result) {
    case DUNZIP_OK: return "good";
    case DUNZIP_END: return "past the last member";
    case DUNZIP_ERR_RECORD: return "the reader was called wrongly";
    case DUNZIP_ERR_OPEN: return "cannot be opened";
    case DUNZIP_ERR_FORMAT: return "is no zip archive, or its directory is damaged";
    case DUNZIP_ERR_METHOD: return "compressed with a method the installer cannot read";
    case DUNZIP_ERR_ENCRYPTION: return "encrypted in a way the installer cannot read";
    case DUNZIP_ERR_PASSWORD: return "does not open with the pass phrase of qel_inst.dat";
    case DUNZIP_ERR_CRC: return "CRC error: the data does not match its CRC";
    case DUNZIP_ERR_DATA: return "damaged data";
    case DUNZIP_ERR_WRITE: return "could not be written for the test read (is the disk full?)";
    case DUNZIP_ERR_UNSAFE_NAME: return "a name that would leave the destination or that Windows cannot hold";
    case DUNZIP_ERR_LINK: return "a symbolic link, which the installer never makes";
    case DUNZIP_ERR_DESTINATION: return "no folder for the test read";
    case DUNZIP_ERR_EXISTS: return "exists already";
  }
  return "unknown error";
}

// Forms the plural by adding an s for any count but 1, so 0 gives "0 files" and 1 gives "1 file".
// Pass words with a regular plural.
std::string Count(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// The folder the check puts before the loader's name in npl.reg and apl.reg,
// where the run puts HomeDir\bin.
const char kLoaderFolderShown[] = "HomeDir\\bin";

// Looks at the part from the last dot on, in any letter case: "a.Dll" counts, "a.dll.bak" and a
// name without a dot do not.
bool IsServerFile(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string extension = ToUpperAscii(name.substr(dot));
  return extension == ".DLL" || extension == ".OCX" || extension == ".EXE";
}

// What the merge of a registry file of install.zip is, or null when the run
// does not merge it: npl.reg and apl.reg by their rows, ZQWebServiceClient.reg
// by its row, actsafe.reg from HomeDir\bin after the walk.
const char* RegFileMerge(const std::string& name) {
  // A name without a row counts as not merged, whatever its extension, because the install-files
  // step ignores such a file.
  const InstallRow* row = FindInstallRow(name);
  if (!row) return nullptr;
  if (row->action == InstallAction::kMergeLoaderReg) {
    return "loader lines pointed at HomeDir\\bin, then merged with regedit";
  }
  if (row->action == InstallAction::kMergeReg) return "merged with regedit as the package ships it";
  if (EqualsNoCase(name, kSafeMarkRegFile)) {
    return "merged with regedit from HomeDir\\bin after the install files";
  }
  return nullptr;
}

// What the run does without an archive of the package folder, and the trace
// entry it writes for it.
std::string WithoutArchive(const PackageArchive& archive) {
  std::string does;
  switch (archive.role) {
    case ArchiveRole::kInstall:
      does = "no install files are deployed, nor cfgapp.exe, plstadmn.exe, the help, the bitmap "
             "and the product help";
      break;
    case ArchiveRole::kData: does = "the data files in HomeDir\\bin stay as they are"; break;
    case ArchiveRole::kModel:
      does = "the model folders stay as they are (those of product lines that are gone are still "
             "removed)";
      break;
    case ArchiveRole::kSupport:
      does = std::string("the support files in ") + archive.destination + " stay as they are";
      break;
    // Returns at once because the run traces a text of its own for this archive, so the common
    // "Could not unzip" ending below would be wrong for it.
    case ArchiveRole::kPriceList:
      return std::string("the price lists are not loaded; the run traces '") +
             kPriceListMissingText + "'";
    case ArchiveRole::kRuntime:
      does = std::string("the files of ") + archive.destination + " stay as they are";
      break;
  }
  return does + "; the run traces 'Could not unzip: PackageDir\\" + archive.fileName +
         " to <work folder>'";
}

// The same for an archive of install.zip.
std::string WithoutNested(const NestedArchive& nested) {
  // Compares addresses, not contents: the caller must pass the table's own entry by reference. A
  // copy of the product help entry would fall through to the general text.
  if (&nested == &GetInstallNested(InstallNestedId::kProductHelp)) {
    return std::string("the product help stays as it is; the run traces '") +
           kProductHelpMissingText + "'";
  }
  // A null onlyMember means the installer takes whatever the archive holds, so no single file can
  // be named.
  const std::string does = nested.onlyMember ? std::string(nested.onlyMember) + " stays as it is"
                                             : std::string("the help files stay as they are");
  return does + "; the run traces 'Could not unzip: <work folder>\\" + nested.fileName +
         " to <work folder>'";
}

// "npl.zip, apl.zip, plist.zip": the members of the price-list archive.
std::string MemberNames() {
  std::string names;
  for (const NestedArchive& member : kPriceListMembers) {
    if (!names.empty()) names += ", ";
    names += member.fileName;
  }
  return names;
}

// Cuts at the first separator of either kind: "help/a.htm" gives "help" as a folder, "readme.txt"
// gives itself as a file. An entry "help/" is a folder as well, even when nothing lies below it.
std::string TopName(const std::string& zipName, bool* isFolder) {
  const size_t cut = zipName.find_first_of("/\\");
  *isFolder = cut != std::string::npos;
  return cut == std::string::npos ? zipName : zipName.substr(0, cut);
}

// The name verdict and the read result are kept apart, since a member can read back well and still
// have a name that is refused. ReportTest looks at nameProblem first.
struct MemberTest {
  std::string name;
  std::string nameProblem;  // why the name rule refuses it; empty when it takes it
  bool folder = false;
  bool encrypted = false;
  uint64_t size = 0;
  DunzipResult result = DUNZIP_OK;
};

// A full test read of an archive: every member extracted below a scratch folder
// with its CRC checked, then removed unless `keep` wants it (nested archives).
struct ArchiveTest {
  // Can be DUNZIP_ERR_FORMAT with members filled in, when the directory ended before its own
  // count. ReportTest then prints this one cause and ignores the members.
  DunzipResult open = DUNZIP_OK;
  std::vector<MemberTest> members;
  uint64_t size = 0;
  // The top-level names in member order, folders marked.
  std::vector<std::pair<std::string, bool>> tops;
  // The top-level files that extracted (upper-cased names).
  std::set<std::string> extracted;
  // Ask this before opening a file in the scratch folder. It ignores letter case and is true only
  // for top-level files that extracted; whether such a file is still there depends on the `keep`
  // given to TestArchive.
  bool Extracted(const std::string& top) const { return extracted.count(ToUpperAscii(top)) > 0; }
};

// Works in two passes: the directory is read first, because the progress display needs the total
// size before the first member is extracted. Removing each member right after its test keeps the
// disk space needed near that of one member plus the kept files, not the whole archive. An empty
// `keep` keeps no file.
ArchiveTest TestArchive(const std::string& path, const std::string& passPhrase,
                        unsigned codePage, const fs::path& into, const std::string& label,
                        const std::function<bool(const std::string&)>& keep) {
  ArchiveTest test;
  ZipReader reader;
  test.open = reader.open(path);
  if (test.open != DUNZIP_OK) return test;
  std::vector<ZipEntry> entries;
  ZipEntry entry;
  for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) {
    entries.push_back(entry);
    test.size += entry.size;
  }
  // The loop above ends at the first entry that does not read, whether that is the end or a
  // damaged record. Comparing with the stated count tells the two apart; without it, an archive
  // whose directory breaks off would pass as a shorter one.
  if (entries.size() != reader.entryCount()) test.open = DUNZIP_ERR_FORMAT;
  std::error_code ec;
  fs::create_directories(into, ec);
  ZipExtractOptions options;
  // The extracted files are scratch copies, so their times do not matter.
  options.restoreTimes = false;
  std::set<std::string> topsSeen;
  Progress progress("testing " + label, test.size);
  for (const ZipEntry& e : entries) {
    MemberTest member;
    member.name = e.name;
    member.nameProblem = NameProblem(e.name, e.isMarkedUtf8(), codePage);
    member.folder = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
    member.encrypted = e.isEncrypted();
    member.size = e.size;
    // An empty phrase goes in as null, meaning that there is none, rather than as a phrase of
    // length zero.
    member.result = reader.extract(e, into.string(), passPhrase.empty() ? nullptr : passPhrase.c_str(),
                                   options);
    bool nestedName = false;
    const std::string top = TopName(e.name, &nestedName);
    // Names that differ only in case are one top, as on Windows. The first member decides its
    // spelling and its folder mark: "Help/a.htm" and "HELP/b.htm" give the single entry "Help", a
    // folder.
    if (topsSeen.insert(ToUpperAscii(top)).second) test.tops.push_back({top, nestedName});
    // A file inside a folder is not recorded, even when it extracted, since its top is the
    // folder's name and not its own.
    if (member.result == DUNZIP_OK && !nestedName) test.extracted.insert(ToUpperAscii(top));
    std::string relative;
    bool folder = false;
    // `keep` is asked about top-level files only, so files inside folders are removed in any case.
    // The tests run from left to right: zipNameToRelativePath comes last and fills `relative`,
    // which the removal then uses.
    if (member.result == DUNZIP_OK && !member.folder && !(keep && !nestedName && keep(top)) &&
        zipNameToRelativePath(e.name, &relative, &folder)) {
      fs::remove(into / relative, ec);
    }
    test.members.push_back(member);
    progress.Add(e.size);
  }
  return test;
}

// A registry file of install.zip, read for the listing of what it changes.
struct RegFileToList {
  std::string name;
  // Held in memory because CheckArchive deletes the scratch folder long before CheckRegFiles reads
  // this.
  std::string bytes;
  // One of the literals RegFileMerge returns, so nothing owns or frees it. It is not null here,
  // since a file without a merge is not recorded.
  const char* merge;
  // Whether the loader lines must be rewritten before listing, so that the listing shows what is
  // merged and not what is shipped.
  bool loaderLines;
};

// Serves one Run for one package: the counters and collected lists grow through the steps and are
// not reset.
class Checker {
 public:
  Checker(const std::string& package, const CheckOptions& options)
      : package_(package), options_(options) {}
  // Uses the error_code form so that a file that cannot be removed does not throw out of the
  // destructor. work_ is still empty when the check ended before it needed a scratch folder.
  ~Checker() {
    std::error_code ec;
    if (!work_.empty()) fs::remove_all(work_, ec);
  }
  bool Run();

 private:
  // The heads of all four kinds of line are six characters wide, so the texts line up in one
  // column.
  void Ok(const std::string& text) { Line("ok    ", text); }
  // The one place where failures_ grows. The result of Run and the before-and-after comparison in
  // CheckChecksums depend on that, so report a problem through here and not through Line.
  void Fail(const std::string& text) {
    Line("FAIL  ", text);
    ++failures_;
  }
  void Note(const std::string& text) { Line("note  ", text); }
  void Info(const std::string& text) { Line("      ", text); }
  void Line(const char* head, const std::string& text) {
    std::printf("%s%s\n", head, text.c_str());
    // Flushed line by line so that findings appear as they come during a long archive test, even
    // when the output goes to a pipe or a file.
    std::fflush(stdout);
  }
  // Category 0 marks a file that has no tag letter. Adding it would make CheckTagLines ask for a
  // tag line that cannot exist.
  void AddItem(const PackageArchive& archive, const std::string& name, char category) {
    if (category != 0) items_.push_back({archive.stagingName, name, std::string(), category});
  }

  void CheckChecksums();
  void CheckPrograms();
  void CheckSettings();
  // Whether the pass phrase opens an encrypted member with data of any archive
  // the package carries (or none has one), read as the installer's own check
  // reads it; when it opens none, the cause is qel_inst.dat's, told once.
  bool PassPhraseOpensAny();
  fs::path ArchivePath(const PackageArchive& archive) const;
  void CheckArchive(const PackageArchive& archive);
  // Test-reads an archive and reports it; false when it could not be read at all.
  // The loader's price lists need no encryption and may have a phrase of their own.
  bool ReportTest(const std::string& label, const std::string& path, const fs::path& into,
                  const std::function<bool(const std::string&)>& keep, ArchiveTest* test,
                  bool forLoader = false);
  void CheckInstall(const PackageArchive& archive, const ArchiveTest& test, const fs::path& into);
  void CheckNested(const std::string& label, const NestedArchive& nested, const fs::path& path);
  void CheckModels(const PackageArchive& archive, const ArchiveTest& test, const fs::path& into);
  void CheckPriceLists(const ArchiveTest& test, const fs::path& into);
  void CheckOtherFiles();
  void CheckIdentity();
  void CheckTree(const PackageArchive& archive, const ArchiveTest& test);
  void CheckRuntime(const PackageArchive& archive, const ArchiveTest& test);
  void CheckTagLines();
  void CheckRegFiles();
  // The names are collected across the archives and used later by CheckRegFiles to tell which COM
  // classes belong to files of this package. Callers pass files, not folders.
  void NoteServer(const std::string& name) {
    if (IsServerFile(name)) serverFiles_.insert(ToUpperAscii(name));
  }
  fs::path NewWorkFolder();
  // A stored name (or a line of an 8-bit registry file) as the installer's
  // machine reads it, for the console.
  std::string Shown(const std::string& name) const { return NameShown(name, codePage_); }

  fs::path package_;
  // The root of the scratch folders, empty until NewWorkFolder first makes it. The destructor
  // deletes it with all its contents, so it must never be set to a folder this object did not
  // create.
  fs::path work_;
  // Empty when qel_inst.dat gave none; ReportTest words its messages differently in that case.
  std::string passPhrase_;
  // A reference, so the caller's options must outlive this object.
  const CheckOptions& options_;
  unsigned codePage_ = kZipDefaultCodePage;
  // Set once by PassPhraseOpensAny before the archives are tested. When false, the pass phrase
  // itself is at fault and is counted as one failure rather than one per archive.
  bool phraseOpensAny_ = true;
  bool shutTold_ = false;  // an archive that the phrase opens nothing of was a FAIL
  std::vector<PackageItem> items_;
  std::vector<RegFileToList> regFiles_;
  // Upper-cased on insertion, so lookups must be upper-cased too.
  std::set<std::string> serverFiles_;  // upper-cased file names
  // Counts archives that exist, also those that turn out damaged, so that a package of broken
  // archives is not reported as having none.
  int archivesCarried_ = 0;
  // Besides archives of the package folder this counts nested archives missing from install.zip
  // and a model archive that holds nothing.
  int leftOut_ = 0;
  int failures_ = 0;
  int workCount_ = 0;
};

// Makes the scratch root at the first call, then hands out numbered paths below it, "1", "2" and
// so on, so that two archives never extract over each other. The numbered folder itself is not
// created here; TestArchive does that.
fs::path Checker::NewWorkFolder() {
  if (work_.empty()) {
    std::error_code ec;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && work_.empty(); ++attempt) {
      fs::path candidate = fs::temp_directory_path(ec) / ("qel_pack_check." + std::to_string(random()));
      // create_directory returns true only when it made the folder itself. A folder that already
      // has this name is therefore not taken over, nor deleted later by the destructor; another
      // random name is tried.
      if (fs::create_directory(candidate, ec)) work_ = candidate;
    }
  }
  return work_ / std::to_string(++workCount_);
}

// package.sha256, when the package has it: every file it lists is there with
// that SHA-256, as the installer checks it before its first change; files of
// the folder it does not list are told.
void Checker::CheckChecksums() {
  const fs::path path = package_ / kPackageChecksumFile;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    Note(std::string("no ") + kPackageChecksumFile + ": a copy of the package cannot be checked file "
         "by file; the installer checks that its archives are whole and open with the pass phrase");
    return;
  }
  std::string text;
  // The size is tested first so that an oversized file is not loaded into memory. When the size
  // cannot be read, file_size returns the largest value of its type, which lands in the same
  // branch.
  if (fs::file_size(path, ec) > kMaxChecksumFileSize || !ReadWholeFile(path.string(), &text)) {
    Fail(std::string(kPackageChecksumFile) + ": cannot be read, or larger than " +
         FormatSize(kMaxChecksumFileSize) + ": the installer stops");
    return;
  }
  // Starts with the checksum file's own name, which would otherwise be told below as a file that
  // is not listed.
  std::set<std::string> listed = {ToUpperAscii(kPackageChecksumFile)};
  size_t good = 0;
  // Taken so that the ok line depends on this step alone, not on what other steps have counted.
  const int failuresBefore = failures_;
  for (const NumberedLine& line : ChecksumTextLines(text)) {
    const std::string where = std::string(kPackageChecksumFile) + " line " + std::to_string(line.number);
    ChecksumLine read;
    // A malformed line adds nothing to `listed`, so the file it was meant for is also told as not
    // listed.
    if (!ReadChecksumLine(line.text, &read)) {
      Fail(where + ": not a line of sha256sum's form (64 hexadecimal digits, two blanks, a file "
                   "name of the package folder): the installer stops");
      continue;
    }
    // A file cannot hold its own SHA-256, since writing the digest changes the content, so a line
    // for itself is passed over.
    if (EqualsNoCase(read.name, kPackageChecksumFile)) continue;
    // Recorded before the digest is compared: a file that differs or cannot be read is reported
    // once, and not again as unlisted.
    listed.insert(ToUpperAscii(read.name));
    std::string digest;
    const std::string label = std::string(kPackageChecksumFile) + ": " + read.name;
    switch (Sha256OfFile((package_ / read.name).string(), &digest)) {
      case DigestOutcome::kDone:
        if (digest == read.digest) {
          ++good;
        } else {
          Fail(label + ": differs: its SHA-256 is " + digest + ", " + where + " lists " + read.digest);
        }
        break;
      case DigestOutcome::kMissing: Fail(label + ": missing (" + where + ")"); break;
      case DigestOutcome::kUnreadable: Fail(label + ": cannot be read (" + where + ")"); break;
      case DigestOutcome::kNoDigest: Fail(label + ": no SHA-256 could be computed"); break;
    }
  }
  if (failures_ == failuresBefore) {
    Ok(std::string(kPackageChecksumFile) + ": " + Count(good, "file") + ", every SHA-256 as listed");
  }
  std::vector<std::string> names;
  for (fs::directory_iterator it(package_, ec), last; !ec && it != last; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // directory_iterator gives no fixed order; sorting makes two checks of the same package print
  // the same lines.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!listed.count(ToUpperAscii(name))) Note(std::string(kPackageChecksumFile) + ": does not list " + name);
  }
}

// The findings are made by CheckPackagePrograms. They are passed on through Ok, Fail and Note so
// that its failures count towards the result.
void Checker::CheckPrograms() {
  for (const ProgramCheckLine& line : CheckPackagePrograms(package_.string(), options_.signatures)) {
    switch (line.mark) {
      case ProgramCheckLine::kOk: Ok(line.text); break;
      case ProgramCheckLine::kFail: Fail(line.text); break;
      case ProgramCheckLine::kNote: Note(line.text); break;
    }
  }
}

// qel_inst.dat: the pass phrase and the code page of the names (1252, the
// Western default, when it names none).
void Checker::CheckSettings() {
  const fs::path path = package_ / kArchiveSettingsFile;
  const std::string name = kArchiveSettingsFile;
  std::error_code ec;
  unsigned codePage = 0;
  if (!fs::exists(path, ec)) {
    Fail(name + ": missing: the installer has no pass phrase for the archives");
  } else if (!ReadArchiveSettings(path.string(), passPhrase_, &codePage)) {
    Fail(name + ": cannot be unscrambled or holds no pass phrase");
  } else if (codePage != 0 && !zipIsKnownCodePage(codePage)) {
    // Only the reading of names falls back to the default. The pass phrase was read by the branch
    // before, so the archives are still tested with it.
    Fail(name + ": names the code page " + std::to_string(codePage) + ", which qel_pack does not know (" +
         zipKnownCodePages() + "); names are read in " + std::to_string(codePage_));
  } else {
    // Zero means that the file names no code page, and codePage_ keeps its default.
    if (codePage != 0) codePage_ = codePage;
    Ok(name + ": holds the archives' pass phrase; names in code page " + std::to_string(codePage_) +
       (codePage == 0 ? " (it names none: the Western default)" : ""));
  }
}

// Goes through the members twice: first to learn whether the phrase opens anything at all, then to
// sort each member's outcome, because a failed read means something else when the phrase is wrong.
// Damaged members still give true, so callers go on with the files that did extract; they get
// false only when the archive as a whole could not be read.
bool Checker::ReportTest(const std::string& label, const std::string& path, const fs::path& into,
                         const std::function<bool(const std::string&)>& keep, ArchiveTest* test,
                         bool forLoader) {
  *test = TestArchive(path, passPhrase_, codePage_, into, label, keep);
  if (test->open != DUNZIP_OK) {
    Fail(label + ": " + DunzipText(test->open));
    return false;
  }
  // The phrase opens nothing of the archive when no encrypted member with data
  // reads back (an empty one proves nothing: its check byte matches one key in
  // 256): then every encrypted member's failure is the phrase's, told once.
  size_t withData = 0;
  size_t opened = 0;
  for (const MemberTest& member : test->members) {
    if (!member.encrypted || member.folder || member.size == 0) continue;
    ++withData;
    if (member.result == DUNZIP_OK) ++opened;
  }
  // A loader archive is never called shut: it may have a phrase of its own, so one that does not
  // open is no failure of the package.
  const bool shut = !forLoader && withData > 0 && opened == 0;
  size_t failed = 0;
  size_t wrongPhrase = 0;
  size_t plain = 0;
  size_t encryptedFiles = 0;
  for (const MemberTest& member : test->members) {
    if (!member.folder && member.size > 0 && !member.encrypted) ++plain;
    if (member.encrypted) ++encryptedFiles;
    // Tested before the result so that a member with a refused name gets one line about the name,
    // and not a second one about the read that may have failed because of it.
    if (!member.nameProblem.empty()) {
      if (++failed <= kMemberFailuresShown) Fail(label + ": " + Shown(member.name) + ": " + member.nameProblem);
    } else if (member.result == DUNZIP_ERR_PASSWORD) {
      // Counted here and told in one line below, since a wrong phrase usually hits many members at
      // once.
      ++wrongPhrase;
    } else if (shut && member.encrypted) {
      continue;  // wrong keys read garbage: the phrase's failure, not the data's
    } else if (member.result != DUNZIP_OK) {
      if (++failed <= kMemberFailuresShown) {
        Fail(label + ": " + Shown(member.name) + ": " + DunzipText(member.result));
      }
    }
  }
  // With 25 failing members, ten are printed one by one and this line says that 15 more fail.
  if (failed > kMemberFailuresShown) {
    Fail(label + ": " + std::to_string(failed - kMemberFailuresShown) + " more members fail");
  }
  if (shut) {
    const std::string opensNone = std::string("the pass phrase of ") + kArchiveSettingsFile +
                                  " opens no member of " + label;
    // A note, because CheckSettings has already failed for the missing phrase and the same cause
    // should not count twice.
    if (passPhrase_.empty()) {
      Note(label + ": no pass phrase for its encrypted members (" + kArchiveSettingsFile + " above)");
    } else if (!phraseOpensAny_ && shutTold_) {
      // Reached when the phrase opens no archive of the package and an earlier archive was already
      // a FAIL for it. When the phrase does open some other archive, each shut one stays a FAIL of
      // its own, since then the archive is at fault and not qel_inst.dat.
      Note(opensNone + " either");
    } else {
      Fail(opensNone);
      shutTold_ = true;
    }
  } else if (wrongPhrase > 0) {
    // Here the archive is not shut: typically some members open and others do not, as when it was
    // put together with two phrases. The count is set against all encrypted members, for example 3
    // of 40.
    const std::string text =
        label + (passPhrase_.empty() ? ": no pass phrase: " : ": wrong pass phrase: ") +
        std::to_string(wrongPhrase) + " of " + std::to_string(encryptedFiles) +
        " encrypted members do not open with the pass phrase of qel_inst.dat";
    if (forLoader) {
      Note(text + "; only the loader reads them");
    } else {
      Fail(text);
    }
  }
  if (!forLoader && plain > 0) Note(label + ": " + Count(plain, "member") + " not encrypted");
  if (failed == 0 && !shut && (wrongPhrase == 0 || forLoader)) {
    Ok(label + ": " + Count(test->members.size(), "member") + ", " + FormatSize(test->size) +
       ", every CRC good");
  }
  return true;
}

// Passes no `keep`, so nothing stays unpacked; the names gathered by the test are all that is
// needed from here on.
void Checker::CheckNested(const std::string& label, const NestedArchive& nested,
                          const fs::path& path) {
  ArchiveTest test;
  if (!ReportTest(label, path.string(), NewWorkFolder(), nullptr, &test)) return;
  if (nested.onlyMember) {
    bool found = false;
    for (const auto& [top, isFolder] : test.tops) {
      // The name must be a file. A folder with the expected name falls to the FAIL below, and
      // `found` stays false, so the missing file is reported as well.
      if (EqualsNoCase(top, nested.onlyMember) && !isFolder) {
        found = true;
        NoteServer(top);
        Info(label + ": " + Shown(top) + " -> HomeDir\\bin\\" + Shown(top));
      } else {
        Fail(label + ": " + Shown(top) + ": the installer takes only " + nested.onlyMember +
             " from this archive");
      }
    }
    if (!found) Fail(label + ": holds no " + nested.onlyMember);
  } else {
    for (const auto& [top, isFolder] : test.tops) {
      Info(label + ": " + Shown(top) + (isFolder ? " (a folder)" : "") + " -> HomeDir\\bin\\" +
           Shown(top));
      if (!isFolder) NoteServer(top);
    }
  }
}

void Checker::CheckInstall(const PackageArchive& archive, const ArchiveTest& test,
                           const fs::path& into) {
  const std::string name = archive.fileName;
  std::set<std::string> nestedSeen;
  for (const auto& [top, isFolder] : test.tops) {
    const NestedArchive* nested = FindInstallNested(top);
    // A hit in the table is not enough: the whole file name must match and it must be a file.
    // Otherwise the name goes on to the ordinary install rows.
    if (nested && EqualsNoCase(top, nested->fileName) && !isFolder) {
      // Marked as seen before its content is tested, so a damaged nested archive is reported as
      // damaged and not also as left out.
      nestedSeen.insert(ToUpperAscii(nested->fileName));
      Info(name + ": " + Shown(top) + " -> a nested archive, " + nested->use);
      AddItem(archive, top, kInstallCategory);
      // Opens the copy in the scratch folder, which exists only when it extracted. If it did not,
      // ReportTest has already told why.
      if (test.Extracted(top)) CheckNested(name + "/" + top, *nested, into / top);
      continue;
    }
    const InstallRow* row = FindInstallRow(top);
    if (!row) {
      Fail(name + ": " + Shown(top) + (isFolder ? " (a folder)" : "") +
           ": no row of the install-files step takes this name; the installer ignores it");
      continue;
    }
    // A folder is acceptable only where the row copies what it finds. Other rows read one file of
    // this name, and a folder in its place gives them nothing to read.
    if (isFolder && !InstallRowCopies(*row)) {
      Fail(name + ": " + Shown(top) + ": a folder, but the step reads a file of this name (" +
           InstallRowUse(*row, top) + ")");
      continue;
    }
    Info(name + ": " + Shown(top) + (isFolder ? " (a folder, copied whole)" : "") + " -> " +
         InstallRowUse(*row, top));
    AddItem(archive, top, row->category);
    // Only top-level files are looked at as server or registry files; what lies inside a folder is
    // copied whole and not examined here.
    if (isFolder) continue;
    NoteServer(top);
    const char* merge = RegFileMerge(top);
    if (merge && test.Extracted(top)) {
      std::ifstream in(into / top, std::ios::binary);
      // The extra parentheses around the first iterator are needed: without them the line would
      // declare a function instead of a string.
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      regFiles_.push_back({top, bytes, merge, row->action == InstallAction::kMergeLoaderReg});
    }
  }
  // Compares with the names seen above, so each nested archive that is absent is told once, with
  // its effect on the run. It is a note, and the package can still pass.
  for (const NestedArchive& nested : kInstallNestedArchives) {
    if (!nestedSeen.count(ToUpperAscii(nested.fileName))) {
      Note(name + ": no " + nested.fileName + ": " + WithoutNested(nested));
      ++leftOut_;
    }
  }
}

void Checker::CheckModels(const PackageArchive& archive, const ArchiveTest& test,
                          const fs::path& into) {
  const std::string name = archive.fileName;
  // An archive without members has the same effect on the run as a missing one, so it counts as
  // left out.
  if (test.tops.empty()) {
    Note(name + ": carries no model archive: the model folders stay as they are");
    ++leftOut_;
  }
  for (const auto& [top, isFolder] : test.tops) {
    if (isFolder) {
      Fail(name + ": " + Shown(top) + ": a folder, not a model archive; the installer cannot unzip it");
      continue;
    }
    const std::string folder = ModelFolderForArchive(top);
    if (folder.empty()) {
      Fail(name + ": " + Shown(top) + ": matches no model folder; the installer skips it");
      continue;
    }
    Info(name + ": " + Shown(top) + " -> HomeDir\\config\\" + folder);
    AddItem(archive, top, archive.category);
    // Only receives the result. ReportTest prints all findings of the model archive, and its
    // members need no further look.
    ArchiveTest inner;
    if (test.Extracted(top)) ReportTest(name + "/" + top, (into / top).string(), NewWorkFolder(), nullptr, &inner);
  }
}

void Checker::CheckPriceLists(const ArchiveTest& test, const fs::path& into) {
  // The name comes from the table, so these lines show the long file name even when ArchivePath
  // picked the short one.
  const std::string name = GetPackageArchive(PackageArchiveId::kPriceList).fileName;
  std::set<std::string> seen;
  for (const auto& [top, isFolder] : test.tops) {
    const NestedArchive* member = FindPriceListMember(top);
    // As in CheckInstall, the table lookup must be confirmed by the whole file name, and a folder
    // does not count.
    if (!member || isFolder || !EqualsNoCase(top, member->fileName)) {
      Fail(name + ": " + Shown(top) + ": not a price list the installer reads (" + MemberNames() + ")");
      continue;
    }
    seen.insert(ToUpperAscii(member->fileName));
    Info(name + ": " + Shown(top) + " -> " + member->use);
    ArchiveTest inner;
    // The last argument marks the archive as the loader's: members that the package's phrase does
    // not open then give a note instead of a FAIL.
    if (test.Extracted(top)) ReportTest(name + "/" + top, (into / top).string(), NewWorkFolder(), nullptr, &inner,
               true);
  }
  // Only these two lists are asked for; the third member may be absent without a word. Unlike a
  // missing archive, a missing list does not raise leftOut_.
  for (PriceListMemberId id : {PriceListMemberId::kNpl, PriceListMemberId::kApl}) {
    const char* list = GetPriceListMember(id).fileName;
    if (!seen.count(ToUpperAscii(list))) {
      Note(name + ": no " + list + ": the installer prints \"No " + list +
           " file found!\"");
    }
  }
}

// Takes any name, file or folder, because the archive is copied as a whole to its destination. For
// that reason nothing here can fail.
void Checker::CheckTree(const PackageArchive& archive, const ArchiveTest& test) {
  for (const auto& [top, isFolder] : test.tops) {
    Info(std::string(archive.fileName) + ": " + Shown(top) +
         (isFolder ? " (a folder, copied whole)" : "") + " -> " +
         JoinPath(archive.destination, Shown(top)));
    AddItem(archive, top, archive.category);
    if (!isFolder) NoteServer(top);
  }
}

void Checker::CheckRuntime(const PackageArchive& archive, const ArchiveTest& test) {
  for (const auto& [top, isFolder] : test.tops) {
    if (isFolder) {
      // The folder is not added as an item, so a line for it in package.tag fails as well.
      Fail(std::string(archive.fileName) + ": " + Shown(top) +
           ": a folder; the runtime component step copies files only: its copy fails, the "
           "folder in place is left as it is, and the run ends with exit code 2");
      continue;
    }
    Info(std::string(archive.fileName) + ": " + Shown(top) + " -> " +
         JoinPath(archive.destination, Shown(top)));
    AddItem(archive, top, archive.category);
    NoteServer(top);
  }
}

// The long name wins when both files are there. When neither is, the long path comes back, and the
// caller finds that it does not exist.
fs::path Checker::ArchivePath(const PackageArchive& archive) const {
  fs::path path = package_ / archive.fileName;
  std::error_code ec;
  if (archive.role == ArchiveRole::kPriceList && !fs::exists(path, ec) &&
      fs::exists(package_ / kPriceListShortName, ec)) {
    path = package_ / kPriceListShortName;
  }
  return path;
}

// Reads one member per archive, the cheapest to test, and stops at the first that opens, so it
// costs little beside the full test. True also when no archive has a member it could try: then
// nothing speaks against the phrase.
bool Checker::PassPhraseOpensAny() {
  std::unique_ptr<ZipCipher> keys;
  if (!passPhrase_.empty()) keys.reset(new ZipCipher(passPhrase_.c_str()));
  bool anyEncrypted = false;
  for (const PackageArchive& archive : kPackageArchives) {
    ZipReader reader;
    // An archive that does not open is passed over silently; CheckArchive reports it.
    if (reader.open(ArchivePath(archive).string()) != DUNZIP_OK) continue;
    // The smallest encrypted file member with data that the unzip library reads.
    ZipEntry smallest;
    bool found = false;
    ZipEntry entry;
    for (uint64_t i = 0; reader.entry(i, &entry) == DUNZIP_OK; ++i) {
      const bool folder = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
      // In the zip format flag bit 0x40 means strong encryption, method 0 is stored and method 8
      // is deflated. A member outside these limits would fail whatever the phrase is and so prove
      // nothing about it.
      if (!entry.isEncrypted() || folder || entry.size == 0 || (entry.flags & 0x40) != 0 ||
          (entry.method != 0 && entry.method != 8)) {
        continue;
      }
      // `found` must be tested first, since `smallest` holds no real entry until then. Compressed
      // sizes of 900, 40 and 300 leave the member of 40.
      if (!found || entry.compressedSize < smallest.compressedSize) smallest = entry;
      found = true;
    }
    if (!found) continue;
    anyEncrypted = true;
    if (reader.test(smallest, keys.get()) == DUNZIP_OK) return true;
  }
  return !anyEncrypted;
}

void Checker::CheckArchive(const PackageArchive& archive) {
  const fs::path path = ArchivePath(archive);
  std::error_code ec;
  // The name found on disk, which for the price lists may be the short one.
  const std::string label = path.filename().string();
  if (!fs::exists(path, ec)) {
    Note(std::string("no ") + archive.fileName + ": " + WithoutArchive(archive));
    ++leftOut_;
    return;
  }
  ++archivesCarried_;
  const fs::path into = NewWorkFolder();
  // Must cover every file that the role's own step opens after the test: a file not kept is gone
  // from the scratch folder by then. For the roles without an entry it stays empty and nothing is
  // kept.
  std::function<bool(const std::string&)> keep;
  switch (archive.role) {
    case ArchiveRole::kInstall:
      keep = [](const std::string& top) {
        return FindInstallNested(top) != nullptr || RegFileMerge(top) != nullptr;
      };
      break;
    case ArchiveRole::kModel:
      // Every top-level file is kept, since each is expected to be a model archive; CheckModels
      // decides afterwards which ones have a folder.
      keep = [](const std::string&) { return true; };
      break;
    case ArchiveRole::kPriceList:
      keep = [](const std::string& top) { return FindPriceListMember(top) != nullptr; };
      break;
    default:
      break;
  }
  ArchiveTest test;
  // No further step runs for an archive that could not be read, so none of its items are known to
  // CheckTagLines. The scratch folder is left to the destructor.
  if (!ReportTest(label, path.string(), into, keep, &test)) return;
  switch (archive.role) {
    case ArchiveRole::kInstall: CheckInstall(archive, test, into); break;
    case ArchiveRole::kModel: CheckModels(archive, test, into); break;
    case ArchiveRole::kPriceList: CheckPriceLists(test, into); break;
    case ArchiveRole::kData:
    case ArchiveRole::kSupport: CheckTree(archive, test); break;
    case ArchiveRole::kRuntime: CheckRuntime(archive, test); break;
  }
  // Done per archive so that kept nested archives do not pile up on the disk until the end.
  fs::remove_all(into, ec);
}

void Checker::CheckTagLines() {
  const fs::path path = package_ / kPackageTagFile;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    Fail(std::string(kPackageTagFile) + ": missing: the installer warns and records no item");
    return;
  }
  std::vector<std::string> lines;
  ReadTextLines(path.string(), lines);
  std::map<std::string, const PackageItem*> keys;
  // The map points into items_, which must not grow while it is in use. When two items share a
  // key, emplace keeps the first.
  for (const PackageItem& item : items_) keys.emplace(TagKey(item.category, item.name), &item);
  std::map<std::string, std::pair<int, std::string>> used;  // key -> first line, its value
  int number = 0;
  int good = 0;
  for (const std::string& line : lines) {
    // Counted before blank lines are skipped, so the numbers printed match those an editor shows.
    ++number;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const TagLine tagLine = ReadTagLine(line);
    const std::string& key = tagLine.key;
    const std::string& value = tagLine.value;
    const std::string where = std::string(kPackageTagFile) + " line " + std::to_string(number) + ": ";
    if (!keys.count(key)) {
      Fail(where + Shown(line) + ": names no item in the package (the installer looks up " +
           "<letter>|<name> exactly, blanks included)");
      continue;
    }
    auto first = used.find(key);
    if (first != used.end()) {
      if (first->second.second != value) {
        Fail(where + Shown(line) + ": a second value for " + Shown(key) + "; the installer takes line " +
             std::to_string(first->second.first));
      } else {
        Note(where + Shown(line) + ": repeats line " + std::to_string(first->second.first));
      }
      continue;
    }
    used[key] = {number, value};
    ++good;
  }
  Ok(std::string(kPackageTagFile) + ": " + std::to_string(good) + " tag lines name items of the package");
  // An item without a tag line is a note only: it is still installed, just not recorded.
  for (const auto& [key, item] : keys) {
    if (!used.count(key)) Note("no tag line for " + Shown(key) + ": the installer keeps no record of it");
  }
}

// Every key and value each registry file writes or deletes, as regedit will
// merge it: npl.reg and apl.reg after the loader-line rewrite. A file regedit
// would not merge whole fails at each line it would pass over or take in part
// (a file without a header it knows at its first line, a file that sets nothing
// as a whole). A change a reviewer must see is a note (a FAIL when strict) that
// says why, and a note that cites the allow file when one of its keys covers it.
void Checker::CheckRegFiles() {
  // All files are listed before any is judged, because a class registered in one file can be
  // referred to in another, and OwnComClassKeys needs the whole set.
  std::vector<RegFileListing> listings;
  for (const RegFileToList& file : regFiles_) {
    std::string bytes = file.bytes;
    if (file.loaderLines) {
      // The folder is given twice, as bytes and as UTF-16, for the two forms of registry files.
      // The characters can be widened one by one because they are ASCII. sizeof counts the closing
      // zero, hence the minus 1: 12 becomes the 11 characters of the name.
      const LoaderFolder folder = {kLoaderFolderShown,
                                   std::u16string(kLoaderFolderShown,
                                                  kLoaderFolderShown + sizeof(kLoaderFolderShown) - 1)};
      std::string rewritten;
      // When the rewrite reports false, the file is listed with the bytes it was shipped with.
      if (RewriteRegFileLoaderLines(bytes, folder, &rewritten)) bytes = rewritten;
    }
    listings.push_back(ListRegFile(bytes));
  }
  const std::set<std::string> ownClasses = OwnComClassKeys(listings, serverFiles_);
  // Holds addresses of entries in options_.allow.keys, so FindAllowedKey must return the list's
  // own entry for the comparison at the end to work.
  std::set<const RegAllowedKey*> allowUsed;
  for (size_t i = 0; i < regFiles_.size(); ++i) {
    const RegFileToList& file = regFiles_[i];
    const RegFileListing& listing = listings[i];
    const std::string label =
        std::string(GetPackageArchive(PackageArchiveId::kInstall).fileName) + "/" + file.name;
    if (listing.form == RegFileForm::kUnknown) {
      Fail(label + " line 1: no header regedit knows (REGEDIT, REGEDIT4, Windows Registry Editor "
                   "Version 5.00): regedit merges nothing of it");
      continue;
    }
    // 8-bit files are read in the ANSI code page; the lines of UTF-16 files are UTF-8.
    const auto shown = [&](const std::string& text) { return listing.utf16 ? text : Shown(text); };
    Info(label + ": " + RegFileFormText(listing) + "; " + file.merge + ": " +
         Count(listing.changes.size(), "change"));
    size_t problem = 0;
    for (const RegChange& change : listing.changes) {
      for (; problem < listing.problems.size() && listing.problems[problem].line < change.line; ++problem) {
        const RegFileProblem& bad = listing.problems[problem];
        Fail(label + " line " + std::to_string(bad.line) + ": " + shown(bad.text) + ": " + bad.why);
      }
      std::string marks;
      for (const std::string& mark : RegChangeMarks(change, ownClasses)) {
        // The first mark follows a colon and later ones a semicolon, so the result can be appended
        // directly to `where`.
        marks += (marks.empty() ? ": " : "; ") + mark;
      }
      const std::string where = label + " line " + std::to_string(change.line) + ": " + shown(change.text);
      // The allow file is asked only about changes that carry a mark. An entry that covers nothing
      // but unmarked changes therefore counts as unused below.
      const RegAllowedKey* allowed = marks.empty() ? nullptr : FindAllowedKey(options_.allow, change);
      if (marks.empty()) {
        Info(where);
      } else if (allowed) {
        allowUsed.insert(allowed);
        // Tested before strict, so an allowed change stays a note even in a strict check.
        Note(where + marks + "; allowed by " + options_.allow.fileName + " line " +
             std::to_string(allowed->line));
      } else if (options_.strict) {
        Fail(where + marks);
      } else {
        Note(where + marks);
      }
    }
    // Prints the problems that lie at or after the last change, or all of them when the file has
    // no change.
    for (; problem < listing.problems.size(); ++problem) {
      const RegFileProblem& bad = listing.problems[problem];
      Fail(label + " line " + std::to_string(bad.line) + ": " + shown(bad.text) + ": " + bad.why);
    }
    // Only for a file without problems: otherwise each bad line has already failed and says why
    // nothing is set.
    if (listing.changes.empty() && listing.problems.empty()) {
      Fail(label + ": sets nothing: regedit merges no key and no value of it");
    }
  }
  for (const RegAllowedKey& allowed : options_.allow.keys) {
    // An unused entry may be mistyped or left from another package, so it is told, but it does not
    // fail the check.
    if (!allowUsed.count(&allowed)) {
      Note(options_.allow.fileName + " line " + std::to_string(allowed.line) + ": " + allowed.key +
           ": allows no change of this package");
    }
  }
}

// Files of the package folder that the installer does not read are told; a
// price-list loader there is the one the installer runs.
void Checker::CheckOtherFiles() {
  CheckIdentity();
  // Names are stored and looked up in upper case, so a file in the package folder is recognised in
  // any spelling.
  std::set<std::string> known = {ToUpperAscii(kArchiveSettingsFile), ToUpperAscii(kPackageTagFile),
                                 ToUpperAscii(kPackageChecksumFile),
                                 ToUpperAscii(kPriceListShortName), "QEL_INST.TRC",
                                 ToUpperAscii(kPackageIdentityFile)};
  for (const char* program : kPackagePrograms) known.insert(ToUpperAscii(program));
  for (const PackageArchive& archive : kPackageArchives) known.insert(ToUpperAscii(archive.fileName));
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(package_, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (known.count(ToUpperAscii(name))) continue;
    if (EqualsNoCase(name, "qeldownload.exe")) {
      Note(name + ": the installer runs this price-list loader on a machine whose "
                  "HomeDir\\bin has none, since it looks in its own folder next");
    } else {
      Note(name + ": not read by the installer");
    }
  }
}

// The package's own name and version, which the installer writes into its
// result file; a package without package.ini names itself nowhere.
void Checker::CheckIdentity() {
  const fs::path path = package_ / kPackageIdentityFile;
  std::error_code ec;
  // The identity file is optional, so its absence is passed over without a note.
  if (!fs::exists(path, ec)) return;
  // Tells a file that could not be read from one that was read but names no package; the returned
  // identity alone would not show the difference.
  bool readable = false;
  const PackageIdentity identity = ReadPackageIdentityFile(path.string(), &readable);
  if (!readable) {
    Fail(std::string(kPackageIdentityFile) + ": cannot be read (or is larger than 64 KiB)");
  } else if (!identity.Given()) {
    Fail(std::string(kPackageIdentityFile) + ": names no package: the installer reads Name= and " +
         "Version= of [Package], 1 to " + std::to_string(kPackageIdentityMaxLength) +
         " printable ASCII characters each");
  } else {
    Ok(std::string(kPackageIdentityFile) + ": " + PackageIdentityLabel(identity) +
       "; the result file names it");
  }
}

bool Checker::Run() {
  std::printf("Checking package %s\n", package_.string().c_str());
  std::error_code ec;
  if (!fs::is_directory(package_, ec)) {
    Fail(package_.string() + ": not a folder");
  } else {
    CheckChecksums();
    CheckPrograms();
    CheckSettings();
    // Must follow CheckSettings, which reads the phrase, and precede the first CheckArchive, since
    // ReportTest uses the answer to choose between FAIL and note.
    phraseOpensAny_ = PassPhraseOpensAny();
    for (const PackageArchive& archive : kPackageArchives) CheckArchive(archive);
    if (archivesCarried_ == 0) {
      std::string names;
      for (const PackageArchive& archive : kPackageArchives) {
        // The runtime archives are left out of the list of names because the message covers them
        // with its closing words.
        if (archive.role == ArchiveRole::kRuntime) continue;
        if (!names.empty()) names += ", ";
        names += archive.fileName;
      }
      Fail("no archive: a package carries at least one of " + names +
           " and the six runtime archives");
    }
    // Waits until all archives are done, because support and runtime archives add server files
    // too, not only install.zip. CheckTagLines waits for the same reason: it compares with the
    // items of every archive.
    CheckRegFiles();
    CheckTagLines();
    CheckOtherFiles();
  }
  // Left-out archives change the wording only: a package without them is still sound and gives
  // true.
  if (failures_ == 0 && leftOut_ == 0) {
    std::printf("check: the package is complete and sound\n");
  } else if (failures_ == 0) {
    std::printf("check: the package is sound; it leaves out %d archive%s (notes above)\n",
                leftOut_, leftOut_ == 1 ? "" : "s");
  } else {
    std::printf("check: %d problem%s\n", failures_, failures_ == 1 ? "" : "s");
  }
  return failures_ == 0;
}

}  // namespace

bool CheckPackage(const std::string& package, const CheckOptions& options) {
  // The temporary Checker lives until Run has returned its result, then its destructor removes the
  // scratch folder. The reference it holds to `options` stays valid for that time.
  return Checker(package, options).Run();
}
