// Short bounds on the external programs, for the test build of the installer
// (qel_inst_short_bounds.exe) that the scenarios of programs that never end run:
// those scenarios then take seconds instead of minutes. The installer that ships
// links framework/program_bounds.cpp instead.
#include "framework/program_bounds.h"

const unsigned long kInstallerBoundMs = 5000;
const unsigned long kPriceListLoaderBoundMs = 5000;
const unsigned long kRegistryMergeBoundMs = 5000;
const unsigned long kRegistrationBoundMs = 5000;
const unsigned long kAssemblyWaitMs = 1000;
const unsigned long kAssemblyBoundMs = 5000;
