// The bounds of the installer that ships on the external programs it starts, as
// the README lists them (the scenarios of programs that never end run a test
// build with shorter ones).
#include "framework/program_bounds.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramBounds, AreTheDocumentedOnes) {
  struct Bound {
    const char* program;
    unsigned long value;
    unsigned long expected;
  };
  const Bound bounds[] = {
      {"msiexec", kMsiInstallBoundMs, 30 * 60 * 1000},
      {"the VC runtime installer", kVcRuntimeInstallBoundMs, 30 * 60 * 1000},
      {"the price-list loader", kPriceListLoaderBoundMs, 30 * 60 * 1000},
      {"regedit", kRegistryMergeBoundMs, 2 * 60 * 1000},
      {"regsvr32 and the registration switches", kRegistrationBoundMs, 30 * 1000},
      {"regasm", kAssemblyBoundMs, 30 * 1000},
  };
  for (const Bound& bound : bounds) EXPECT_EQ(bound.value, bound.expected) << bound.program;
}

}  // namespace
