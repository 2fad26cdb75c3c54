/*
 * Puts the installer's tables and its name rule into words for the build plan and the check, and
 * decides whether a member name can be carried. A staging name goes through StagedNameProblem,
 * which converts it from UTF-8 to the code page and hands the bytes to NameProblem; NameShown goes
 * the other way, from stored bytes to UTF-8 for the console. The functions share no state, and an
 * empty problem text means the name is taken.
 */
#include "tools/pkgbuild/package_layout.h"

#include "ziplib/zip_code_pages.h"
#include "ziplib/zip_names.h"

namespace {

// The unsigned parameter keeps both indexes within 0 to 15: 0xE9 gives 14 and 9, so "E9". A
// negative char would index before the table.
std::string HexByte(unsigned char byte) {
  const char digits[] = "0123456789ABCDEF";
  return std::string{digits[byte >> 4], digits[byte & 15]};
}

}  // namespace

// Passes labels in place of real folders to the four-argument overload, so the text names no
// folder of the building machine.
std::string InstallRowDestination(const InstallRow& row, const std::string& name) {
  return InstallRowDestination(row, name, "HomeDir", "<Windows>");
}

std::string InstallRowUse(const InstallRow& row, const std::string& name) {
  const std::string destination = InstallRowDestination(row, name);
  switch (row.action) {
    case InstallAction::kCopy:
    case InstallAction::kPriceListTemplate:
      return destination;
    case InstallAction::kCopyAndRegister:
      return destination + ", then registered with regsvr32";
    case InstallAction::kInstallMsxml:
    case InstallAction::kInstallSoap:
      return "installed with msiexec, not copied";
    case InstallAction::kCfgAppVersion:
    case InstallAction::kPlstAdmnVersion:
      return "version values into the registry, not copied";
    case InstallAction::kMergeLoaderReg:
      return "loader lines pointed at HomeDir\\bin, merged with regedit, then " + destination;
    case InstallAction::kMergeReg:
      return "merged with regedit, then " + destination;
    case InstallAction::kRunVcRuntime:
      return "run as the VC10 runtime installer, not copied";
  }
  // Reached only by an action without a case above; a new InstallAction needs its own text there,
  // or its use shows as blank.
  return std::string();
}

std::string ModelFolderForArchive(const std::string& fileName) {
  const ModelDirRow* row = FindModelDirRow(fileName);
  return row ? row->folder : std::string();
}

std::string NameShown(const std::string& name, unsigned codePage) {
  if (zipIsUtf8BeyondAscii(name)) return name;  // as its maker meant it
  std::string shown;
  // Converts one byte at a time, so a byte that cannot be converted spoils only itself: 0x81 would
  // show as \x81 and the rest of the name stays readable.
  for (char byte : name) {
    std::string read;
    if (zipFromCodePage(std::string(1, byte), codePage, &read)) {
      shown += read;
    } else {
      shown += "\\x" + HexByte(static_cast<unsigned char>(byte));
    }
  }
  return shown;
}

std::string NameProblem(const std::string& name, bool markedUtf8, unsigned codePage) {
  std::string written;
  unsigned char badByte = 0;
  const std::string page = "code page " + std::to_string(codePage);
  const std::string reads = "the installer's unzip library reads names in " + page +
                            " and would write \"";
  switch (zipNameUse(name, markedUtf8, codePage, &written, &badByte)) {
    case ZipNameUse::kTaken: return std::string();
    case ZipNameUse::kRefused:
      return "is a name Windows cannot hold, or one that leaves the destination folder, which "
             "the installer's unzip library refuses (a reserved name, a control character, one "
             "of \\<>:\"|?*, a blank or dot at the end, an absolute path, ..)";
    case ZipNameUse::kUndefinedByte:
      return "holds the byte 0x" + HexByte(badByte) + ", which stands for no character in " +
             page;
    case ZipNameUse::kMarkedUtf8:
      return "is stored in UTF-8 (its flag says so), but " + reads + written + "\"";
    case ZipNameUse::kReadsAsUtf8:
      return "reads as UTF-8, as zip tools of Linux and macOS store names, but " + reads +
             written + "\"";
  }
  // A ZipNameUse value without a case above would end here and count as taken, so each new kind of
  // refusal needs its case.
  return std::string();
}

std::string StagedNameProblem(const std::string& utf8Name, unsigned codePage,
                              std::string* stored) {
  std::string bytes;
  std::string bad;
  if (!zipToCodePage(utf8Name, codePage, &bytes, &bad)) {
    // A character beyond ASCII takes at least two bytes in UTF-8, so a single byte from 0x80 up,
    // such as 0xFF, is broken input and is shown in hex. Anything else is a character the code
    // page lacks, and can be quoted.
    if (bad.size() == 1 && static_cast<unsigned char>(bad[0]) >= 0x80) {
      return "holds the byte 0x" + HexByte(static_cast<unsigned char>(bad[0])) +
             ", which is not UTF-8";
    }
    return "holds \"" + bad + "\", which code page " + std::to_string(codePage) +
           " cannot hold (qel_pack build --code-page chooses the package's)";
  }
  // A backslash in a file name of the staging machine is a folder on Windows.
  const std::string problem = utf8Name.find('\\') != std::string::npos
                                  ? "holds a backslash, which Windows takes for a folder"
                                  : NameProblem(bytes, false, codePage);
  // On a refusal *stored keeps what it held, so callers should use it only after an empty result.
  if (problem.empty()) *stored = bytes;
  return problem;
}
