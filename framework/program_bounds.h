// How long the run lets each external program run: every wait on a program has
// its bound here, and a program still running at its bound is ended with every
// process it started. The values are defined apart from the rest of the
// installer (program_bounds.cpp), so that a test build can link shorter ones.
#pragma once

// msiexec with a Windows Installer package: 30 minutes.
extern const unsigned long kMsiInstallBoundMs;
// The package's VC runtime installer: 30 minutes.
extern const unsigned long kVcRuntimeInstallBoundMs;
// The application's price-list loader, per price list: 30 minutes.
extern const unsigned long kPriceListLoaderBoundMs;
// regedit merging one registry file: 2 minutes.
extern const unsigned long kRegistryMergeBoundMs;
// regsvr32 and the Trilogy programs' own registration switches: 30 seconds.
extern const unsigned long kRegistrationBoundMs;
// regasm registering or unregistering one assembly: 30 seconds.
extern const unsigned long kAssemblyBoundMs;
