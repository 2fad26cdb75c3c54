// Short bounds on the external programs, for the test build of the installer
// (qel_inst_short_bounds.exe) that the scenarios of programs that never end run:
// those scenarios then take seconds instead of minutes. Each kind of program has
// a bound of its own, so that a scenario tells by the seconds in the trace which
// bound a program was given. The installer that ships links
// framework/program_bounds.cpp instead.
#include "framework/program_bounds.h"

const unsigned long kMsiInstallBoundMs = 2000;
const unsigned long kVcRuntimeInstallBoundMs = 3000;
const unsigned long kPriceListLoaderBoundMs = 4000;
const unsigned long kRegistryMergeBoundMs = 5000;
const unsigned long kRegistrationBoundMs = 6000;
const unsigned long kAssemblyBoundMs = 7000;
