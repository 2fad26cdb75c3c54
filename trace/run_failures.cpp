#include "trace/run_failures.h"

namespace {
std::vector<std::string> g_failures;
}  // namespace

void RecordRunFailure(const std::string& what) { g_failures.push_back(what); }

const std::vector<std::string>& RunFailures() { return g_failures; }

void ResetRunFailures() { g_failures.clear(); }
