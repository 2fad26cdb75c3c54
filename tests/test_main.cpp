// The entry point of every Windows test program: GoogleTest's own, with one
// addition. Under Wine a program of the posix thread model that faults (a null
// read, an index past the end) can end with exit code 0, which CTest takes for
// a pass. A fault that nothing handles ends the program here with its
// exception code instead, after saying so on standard error.
#include <windows.h>

#include <cstdio>

#include "gtest/gtest.h"

namespace {

LONG WINAPI EndWithTheFaultsCode(EXCEPTION_POINTERS* fault) {
  const DWORD code = fault->ExceptionRecord->ExceptionCode;
  fprintf(stderr, "test program: unhandled exception 0x%08lx at %p\n",
          static_cast<unsigned long>(code), fault->ExceptionRecord->ExceptionAddress);
  fflush(stderr);
  fflush(stdout);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(EndWithTheFaultsCode);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
