#include "allocator.h"

#include <robcom_testing.h>

#include <atomic>
#include <cstdlib>

namespace {

// Off until a test hook is first called: a process that never calls one (every
// client) pays one relaxed load per allocation, not a locked count and a
// thread-local lookup.
std::atomic<bool> g_watched{false};
std::atomic<ULONG> g_attempts{0};
std::atomic<ULONG> g_injected{0};
// The attempt number that fails first (0: none), and whether the ones after it fail too.
std::atomic<ULONG> g_failAt{0};
std::atomic<bool> g_failAfter{false};
thread_local ULONG t_paused = 0;

void Watch() {
  if (!g_watched.load(std::memory_order_relaxed)) g_watched.store(true);
}

bool ShouldFail() {
  if (!g_watched.load(std::memory_order_relaxed)) return false;
  if (t_paused != 0) return false;
  const ULONG attempt = g_attempts.fetch_add(1) + 1;
  const ULONG failAt = g_failAt.load();
  if (failAt == 0) return false;
  const bool fail = g_failAfter.load() ? attempt >= failAt : attempt == failAt;
  if (fail) g_injected.fetch_add(1);
  return fail;
}

void Arm(ULONG nth, bool after) {
  Watch();
  if (nth == 0) {
    g_failAt.store(0);
    return;
  }
  g_failAfter.store(after);
  g_failAt.store(g_attempts.load() + nth);
}

}  // namespace

namespace robcom {

void* Allocate(std::size_t size) {
  if (ShouldFail()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* Reallocate(void* block, std::size_t size) {
  if (ShouldFail()) return nullptr;
  return std::realloc(block, size == 0 ? 1 : size);
}

void Free(void* block) { std::free(block); }

}  // namespace robcom

void RobComFailAllocationAt(ULONG nth) { Arm(nth, false); }
void RobComFailAllocationsFrom(ULONG nth) { Arm(nth, true); }
void RobComStopFailingAllocations() { g_failAt.store(0); }
ULONG RobComAllocationCount() {
  Watch();
  return g_attempts.load();
}
ULONG RobComFailedAllocationCount() {
  Watch();
  return g_injected.load();
}
BOOL RobComCountAllocation() {
  Watch();
  return ShouldFail() ? TRUE : FALSE;
}
void RobComPauseAllocationFailures() {
  Watch();
  ++t_paused;
}
void RobComResumeAllocationFailures() {
  if (t_paused != 0) --t_paused;
}
