// The texts a run shows, prints and traces, written out once for the tests
// that compare a run's boxes, console and trace against them, and the
// registry key under which a run records what it deployed.
#pragma once

#include <string>

// The stop conditions' message boxes, traced as shown unless said otherwise.
inline constexpr char kNotInstalled[] =
    "This program is an KVR upgrade package. Please execute KVR Main installation before "
    "executing the KVR updgrade package.";
inline constexpr char kNotElevated[] =
    "The KVR upgrade package must be run as an administrator. Please start it again with "
    "administrator rights. Installation will be terminated now.";
inline constexpr char kLockedShown[] =
    "The file tqconfig.dll is locked by the Tesmarq Varnex and/or Tesmarq Devudu Applications. "
    "Please shut down these applications and try installing again. Installation will be "
    "terminated now.";
// The locked text as the trace has it: with a second full stop.
inline constexpr char kLockedTraced[] =
    "The file tqconfig.dll is locked by the Tesmarq Varnex and/or Tesmarq Devudu Applications.. "
    "Please shut down these applications and try installing again. Installation will be "
    "terminated now.";
inline constexpr char kTagMissing[] =
    "The KVR upgrade package is missing necessary installation file - package.tag. "
    "\t\t\t\t\tPlease download the software from the Tesmarq portal and try again.";
inline constexpr char kMsvcp50[] =
    "VC++ 5.0 Runtime library missing. Please contact Tesmarq IT Support Helpdesk.";
inline constexpr char kRuntimeFailed[] =
    "KVR runtime files requirements failed. Please contact Tesmarq IT Support team.";

// The stop for a file that the run would replace and that another program
// holds open, naming it in its long form.
inline std::string InUseText(const std::string& longPath) {
  return "The file " + longPath +
         " is in use by another program. Please shut down the applications that use it and "
         "try installing again. Installation will be terminated now.";
}

// The console lines around each start of the price-list loader and around the
// product help step.
inline constexpr char kPriceListStart[] = "START: Running pricelist load application.";
inline constexpr char kPriceListEnd[] = "END: Running pricelist load application.";
inline constexpr char kHelpStart[] = "START: Copying KVR Help files ...";
inline constexpr char kHelpEnd[] = "END: Copying KVR Help files ...";

// HKLM key of the deployment records, with its trailing backslash: a record
// section (I_Data, C_Data, ...) is appended.
inline constexpr char kModelSvr[] = "Software\\QelConfigurator\\Model_Svr\\";
