// The package manifest, STAGING/manifest.ini: the tag value of each item, from
// which qel_pack writes package.tag. An INI-like text:
//
//   ; a comment (also "#"), at the start of a line or after a blank
//   [install]                 the section of a staging folder
//   cfgapp.zip = 5.2.0        an item of that archive and its tag value
//   * = 5.2.0                 every other item of the section the installer records
//   [package]                 the package's own name and version (both optional),
//   name = Qel upgrade          written to package.ini for the installer's
//   version = 5.2.1             result file
//
// Blanks around names and values are dropped; names are compared without case.
// The category letter of each line comes from the section (and, in [install],
// from the name: plist.zip is P, everything else I). A line that names nothing
// the installer records from STAGING is refused.
#pragma once

#include <string>
#include <vector>

#include "archive/package_contract.h"

struct ManifestLine {
  int lineNumber = 0;
  std::string section;  // as written
  std::string name;     // "*" for the section's default
  std::string value;
};

// Parses the manifest text. Every line that is not understood adds an error
// ("manifest.ini line N: ..."); the lines understood are kept in `lines`, and
// those of [package] in `identity` when given (name and version, each once,
// as PackageIdentityValueProblem allows).
bool ParseManifest(const std::string& text, std::vector<ManifestLine>* lines,
                   std::vector<std::string>* errors, PackageIdentity* identity = nullptr);

// A top-level name of a package archive, as the installer will see it.
struct PackageItem {
  std::string section;      // staging name of its archive: "install"
  std::string name;         // as the installer records it: "cfgapp.zip", "QRS.ZIP"
  std::string stagingName;  // its name in STAGING when it differs ("cfgapp", "QRS"), else empty
  char category = 0;        // tag letter; 0 when the installer keeps no record of it
};

// The package.tag lines for `items` from the manifest lines, in archive order
// and item order, each written once. Refusals go to `errors`: a line naming
// nothing in its section, a line naming something the installer keeps no record
// of, a repeated line, or two values for one key (scfrmsvr and sbwizsrv share
// the letter Y).
std::vector<std::string> PlanTagLines(const std::vector<ManifestLine>& lines,
                                      const std::vector<PackageItem>& items,
                                      std::vector<std::string>* errors);
