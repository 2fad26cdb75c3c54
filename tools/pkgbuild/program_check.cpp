/*
 * Checks the programs that lie beside the archives in a package and reports one or more lines for
 * each. CheckPackagePrograms runs a ProgramChecker over kPackageProgramFiles; Check reads a file,
 * Problem judges its image, and CheckSignature adds a line on its signature. The first program
 * that passes Problem becomes the reference whose version the later ones must share, so the
 * table's order decides which file is named in a mismatch.
 */
#include "tools/pkgbuild/program_check.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "archive/package_contract.h"
#include "framework/file_io.h"
#include "framework/strings.h"
#include "tools/pkgbuild/pack_progress.h"
#include "tools/pkgbuild/program_image.h"
#include "tools/pkgbuild/program_signing.h"

namespace fs = std::filesystem;

namespace {

// Larger than any of the three programs will ever be; a file above it is not
// one of them and is not read into memory.
constexpr uintmax_t kMaxProgramSize = 256u << 20;

bool SameVersion(const ProgramImage& a, const ProgramImage& b) {
  for (int i = 0; i < 4; ++i) {
    if (a.version.file[i] != b.version.file[i] || a.version.product[i] != b.version.product[i]) return false;
  }
  return a.version.String("ProductName") == b.version.String("ProductName");
}

std::string VersionOf(const ProgramImage& image) {
  std::string text = "version " + VersionText(image.version.file);
  const std::string product = image.version.String("ProductName");
  if (!product.empty()) text += " of " + product;
  return text;
}

// Made for a single run: lines_ and the reference build up while the table is walked and are not
// reset.
class ProgramChecker {
 public:
  ProgramChecker(const fs::path& package, const SignaturePolicy& signatures)
      : package_(package), signatures_(signatures) {}

  std::vector<ProgramCheckLine> Run() {
    for (const PackageProgram& program : kPackageProgramFiles) Check(program);
    return lines_;
  }

 private:
  void Add(ProgramCheckLine::Mark mark, const std::string& text) { lines_.push_back({mark, text}); }
  void Fail(const PackageProgram& program, const std::string& text) {
    Add(ProgramCheckLine::kFail, std::string(program.fileName) + ": " + text);
  }

  // What is wrong with the program as the installer takes it, or empty.
  std::string Problem(const PackageProgram& program, const ProgramImage& image) const {
    // An entry point in the table marks a DLL; a program without one is expected to be a console
    // program.
    const bool library = program.entryPoint != nullptr;
    // The tests run from identity to details. A file that is some other program is reported as
    // such, before its machine, kind or exports are looked at, and only the first problem found is
    // returned.
    if (!image.version.present) {
      return "has no version resource, so nothing says which program it is (the package's "
             "programs name themselves in theirs)";
    }
    const std::string name = image.version.String("OriginalFilename");
    if (name.empty()) return "its version resource names no OriginalFilename";
    // Case is ignored, as Windows does for file names.
    if (!EqualsNoCase(name, program.fileName)) return "is " + name + ", by its version resource";
    if (image.machine != kMachineI386) {
      return "built for " + MachineName(image.machine) + ", not i386: the installer is a 32-bit program";
    }
    if (image.pe32Plus) return "a 64-bit (PE32+) file: the installer is a 32-bit program";
    if (library && !image.library) return "a program, not a DLL: the installer cannot load it";
    if (!library && image.library) return "a DLL, not a program";
    if (!library && image.subsystem != kSubsystemConsole) {
      return image.subsystem == kSubsystemGui ? std::string("a windowed (GUI) program, not a console program")
                                              : "subsystem " + std::to_string(image.subsystem) +
                                                    ", not a console program";
    }
    // Checked only once the file is known to be a DLL; the text quotes the message the installer's
    // user would see.
    if (library && !image.Exports(program.entryPoint)) {
      return std::string("exports no \"") + program.entryPoint + "\": the installer shows \"Fail to get (" +
             program.entryPoint + ") function address from (" + program.fileName +
             ") dynamic link library.\"";
    }
    // While no program has passed yet there is nothing to compare with, so the first good one is
    // judged on its own.
    if (reference_ != nullptr && !SameVersion(image, referenceImage_)) {
      return VersionOf(image) + ", but " + reference_->fileName + " is " + VersionOf(referenceImage_) +
             ": not built together";
    }
    return std::string();
  }

  void Check(const PackageProgram& program) {
    const fs::path path = package_ / program.fileName;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
      Fail(program, "missing");
      return;
    }
    const uintmax_t size = fs::file_size(path, ec);
    // With the error code overloads a folder or an unreadable entry ends as a failed line instead
    // of an exception.
    if (ec || !fs::is_regular_file(path, ec)) {
      Fail(program, "not a file");
      return;
    }
    // Tested before the read, since ReadWholeFile takes the whole file into memory. The limit is
    // 256 * 1048576 = 268435456 bytes, and a file of exactly that size still passes.
    if (size > kMaxProgramSize) {
      Fail(program, "larger than " + FormatSize(kMaxProgramSize) + ": not one of the package's programs");
      return;
    }
    std::string bytes;
    if (!ReadWholeFile(path.string(), &bytes)) {
      Fail(program, "cannot be read");
      return;
    }
    ProgramImage image;
    std::string problem;
    if (!ReadProgramImage(bytes, &image, &problem)) {
      Fail(program, problem);
      return;
    }
    problem = Problem(program, image);
    if (!problem.empty()) {
      Fail(program, problem);
    } else {
      // Set only after Problem found nothing, so a faulty program never becomes the measure for
      // the others. If the first fails and the second passes, the third is compared with the
      // second.
      if (reference_ == nullptr) {
        reference_ = &program;
        referenceImage_ = image;
      }
      const std::string kind = program.entryPoint != nullptr
                                   ? std::string("DLL exporting ") + program.entryPoint
                                   : std::string("console program");
      Add(ProgramCheckLine::kOk, std::string(program.fileName) + ": i386 " + kind + ", " + VersionOf(image) +
                                     ", " + FormatSize(size));
    }
    // Runs after a failed Problem too, so one pass reports both the wrong build and the state of
    // the signature. Files that could not be read as an image have returned earlier.
    CheckSignature(program, path, image);
  }

  void CheckSignature(const PackageProgram& program, const fs::path& path, const ProgramImage& image) {
    // The policy decides how much a missing or unverified signature weighs: a failure where
    // signatures are required, otherwise just a note.
    const ProgramCheckLine::Mark bad = signatures_.required ? ProgramCheckLine::kFail : ProgramCheckLine::kNote;
    const std::string name = program.fileName;
    if (!image.certificateTable) {
      Add(bad, name + ": not signed");
      return;
    }
    if (image.signature.empty()) {
      Add(bad, name + ": its certificate table holds no Authenticode signature");
      return;
    }
    const SignatureReport report = VerifyProgramSignature(path.string(), image.signature, signatures_.caFile);
    // The signer is named when known; an unreadable signer is mentioned only if the signature was
    // really checked, as otherwise nothing is known about it.
    const std::string by = name + ": signed" +
                           (!report.signer.empty() ? " by " + report.signer
                            : report.checked      ? std::string(" by an unreadable signer")
                                                  : std::string());
    if (report.verifies) {
      Add(ProgramCheckLine::kOk, by + "; the signature verifies");
    } else if (!report.checked) {
      // Not checked is kept apart from checked and found wrong, so the line does not call a
      // signature bad when verification could not be done.
      Add(bad, by + "; " + report.why);
    } else {
      Add(bad, by + ", but the signature does not verify: " + report.why);
    }
  }

  fs::path package_;
  // Held by reference, so the policy must outlive the checker; CheckPackagePrograms ensures this
  // by running a temporary within one statement.
  const SignaturePolicy& signatures_;
  std::vector<ProgramCheckLine> lines_;
  // The first program that is what it should be: the others must be of its build.
  const PackageProgram* reference_ = nullptr;
  // A copy, because the image it comes from is local to Check; it means something only while
  // reference_ is set.
  ProgramImage referenceImage_;
};

}  // namespace

std::vector<ProgramCheckLine> CheckPackagePrograms(const std::string& package,
                                                   const SignaturePolicy& signatures) {
  return ProgramChecker(package, signatures).Run();
}
