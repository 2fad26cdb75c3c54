// Checks of file contents for tests that replace files: a mismatch is told by
// sizes and the first differing offset rather than by printing every byte.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Success when the file at `path` holds exactly `expected`.
::testing::AssertionResult HasBytes(const std::string& path, const std::string& expected);
