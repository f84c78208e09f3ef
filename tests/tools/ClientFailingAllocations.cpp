// Arms the client's allocation failures before it runs: from the nth
// allocation on (ROB_CLIENT_FAIL_FROM=n) every one fails, operator new and,
// on Linux, the COM allocators. Linked last, so that it arms after the
// client's own static objects are made.
#include <cstdlib>

#include "tests/support/FailingAllocations.h"

namespace {

struct CArming {
  CArming() {
    const char* from = std::getenv("ROB_CLIENT_FAIL_FROM");
    if (from == nullptr) return;
    static failing_allocations::CountOperatorNew counting;
    failing_allocations::FailFrom(static_cast<ULONG>(std::strtoul(from, nullptr, 10)));
  }
};

const CArming g_arming;

}  // namespace
