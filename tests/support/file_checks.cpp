/*
 * Compares a whole file with bytes held in memory and works out a short failure message when they
 * differ.
 */
#include "tests/support/file_checks.h"

#include "tests/support/test_env.h"

::testing::AssertionResult HasBytes(const std::string& path, const std::string& expected) {
  if (!FileExists(path)) return ::testing::AssertionFailure() << path << " is not there";
  const std::string actual = ReadFileBytes(path);
  if (actual == expected) return ::testing::AssertionSuccess();
  // When one content is the beginning of the other, the offset is the shorter length: "abc"
  // against "abcd" gives 3.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << path << " holds " << actual.size()
                                       << " bytes where " << expected.size()
                                       << " were expected; they differ from offset " << at;
}
