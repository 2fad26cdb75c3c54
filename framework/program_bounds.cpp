#include "framework/program_bounds.h"

const unsigned long kMsiInstallBoundMs = 30 * 60 * 1000;
const unsigned long kVcRuntimeInstallBoundMs = 30 * 60 * 1000;
const unsigned long kPriceListLoaderBoundMs = 30 * 60 * 1000;
const unsigned long kRegistryMergeBoundMs = 2 * 60 * 1000;
const unsigned long kRegistrationBoundMs = 30 * 1000;
const unsigned long kAssemblyBoundMs = 30 * 1000;
