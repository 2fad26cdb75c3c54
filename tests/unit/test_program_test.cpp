// The test programs themselves: a fault that nothing handles ends the program
// with the fault's code, never with 0, so that CTest reports the test as
// failed. The faults run only from the CTest entries "TestProgram.Fault..."
// (tests/CMakeLists.txt), which expect the program to fail; run alone they
// are skipped.
#include <windows.h>

#include <thread>

#include "gtest/gtest.h"
#include "tests/support/test_env.h"

namespace {

// Set by the CTest entries that expect these tests to fail.
const char kFaultSwitch[] = "QEL_TEST_FAULT";

void ReadThroughNull() {
  volatile int* nowhere = nullptr;
  (void)*nowhere;
}

}  // namespace

TEST(TestProgramFault, InTheMainThread) {
  if (GetEnvironment(kFaultSwitch).empty()) GTEST_SKIP() << "run by its CTest entry only";
  ReadThroughNull();
}

// Once a second thread has run, Wine ends a program that faults with 0.
TEST(TestProgramFault, InTheMainThreadAfterAnotherThreadRan) {
  if (GetEnvironment(kFaultSwitch).empty()) GTEST_SKIP() << "run by its CTest entry only";
  std::thread([] {}).join();
  ReadThroughNull();
}

TEST(TestProgramFault, InAThreadOfItsOwn) {
  if (GetEnvironment(kFaultSwitch).empty()) GTEST_SKIP() << "run by its CTest entry only";
  std::thread faulting(ReadThroughNull);
  faulting.join();
}
