// A replaceable global operator new for tests: every form of it (plain,
// array, nothrow, aligned) can be made to fail, counted with the COM layer's
// allocators where that layer is ours. Underneath it is malloc and free, so
// AddressSanitizer and valgrind still see every block, its leaks and its
// misuse.
#include <cstddef>
#include <cstdlib>
#include <new>

#include "tests/support/FailingAllocations.h"

#ifndef _WIN32
#include <robcom_testing.h>
#endif

#include <atomic>

namespace {

// Replaces the program's global operator new and delete and lets a sweep fail a chosen allocation.
// The new operators end in TryAllocate, which first asks InjectFailure and then RawAllocate; the
// throwing forms go through Allocate, which turns null into bad_alloc. The delete operators end in
// RawFree. Failures are armed through the functions at the end, which use the counters here under
// Windows and the COM layer's shared count elsewhere. g_counting is a depth, not a flag, so
// CountOperatorNew scopes may nest or overlap across threads.
std::atomic<int> g_counting{0};

#ifdef _WIN32
// No hooks in the real COM runtime: operator new keeps a count of its own.
std::atomic<ULONG> g_attempts{0};
// Only grows; a sweep compares its value before and after a run.
std::atomic<ULONG> g_injected{0};
// The absolute attempt number to fail at, not a distance; 0 means disarmed.
std::atomic<ULONG> g_failAt{0};
std::atomic<bool> g_failAfter{false};
// Per thread and a depth, so Pause scopes nest and leave other threads counting.
thread_local ULONG t_paused = 0;

// A paused allocation returns before it is numbered, so bookkeeping does not shift which
// allocation fails. After 7 attempts FailAt(1) stores 8; the next fetch_add returns 7, attempt
// becomes 8 and fails.
bool CountOne() {
  if (t_paused != 0) return false;
  const ULONG attempt = g_attempts.fetch_add(1) + 1;
  const ULONG failAt = g_failAt.load();
  if (failAt == 0) return false;
  const bool fail = g_failAfter.load() ? attempt >= failAt : attempt == failAt;
  if (fail) g_injected.fetch_add(1);
  return fail;
}

// The mode is stored before the threshold, so a thread that sees the new threshold also sees its
// mode.
void Arm(ULONG nth, bool after) {
  g_failAfter.store(after);
  g_failAt.store(g_attempts.load() + nth);
}
#else
bool CountOne() { return RobComCountAllocation() != FALSE; }
#endif

// The order matters: outside a CountOperatorNew scope CountOne is not called, so the allocation
// gets no number.
bool InjectFailure() { return g_counting.load(std::memory_order_relaxed) != 0 && CountOne(); }

// malloc(0) may return null, which would look like a failure, while operator new must return a
// non-null pointer for size 0.
std::size_t AtLeastOne(std::size_t size) { return size == 0 ? 1 : size; }

// RawFree must apply the same alignment threshold, because under Windows the two kinds of block
// have different free functions.
void* RawAllocate(std::size_t size, std::size_t alignment) {
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
#ifdef _WIN32
  return _aligned_malloc(size, alignment);
#else
  void* block = nullptr;
  // posix_memalign reports failure through its return value, so block is used only when that is 0.
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
#endif
}

void RawFree(void* block, std::size_t alignment) {
#ifdef _WIN32
  if (alignment > alignof(std::max_align_t)) {
    _aligned_free(block);
    return;
  }
#endif
  (void)alignment;
  std::free(block);
}

// Null on an injected failure; a real shortage goes through the new handler
// as the standard operator new does.
void* TryAllocate(std::size_t size, std::size_t alignment) {
  // Asked once, outside the loop, so retries after a new handler do not use up further numbers. An
  // injected failure does not run the handler.
  if (InjectFailure()) return nullptr;
  size = AtLeastOne(size);
  // A handler that returns may have released memory, so the allocation is tried again until it
  // succeeds or no handler is installed.
  for (;;) {
    if (void* block = RawAllocate(size, alignment)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    // The nothrow operators are noexcept, so an exception escaping from the handler would end the
    // program; null lets Allocate throw bad_alloc instead.
    try {
      handler();
    } catch (...) {
      return nullptr;
    }
  }
}

void* Allocate(std::size_t size, std::size_t alignment) {
  void* block = TryAllocate(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// Equal to the threshold in RawAllocate and RawFree, so the forms without an alignment use malloc
// and free.
constexpr std::size_t kPlain = alignof(std::max_align_t);
std::size_t Of(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, kPlain); }
void* operator new[](std::size_t size) { return Allocate(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TryAllocate(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TryAllocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t alignment) { return Allocate(size, Of(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return Allocate(size, Of(alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return TryAllocate(size, Of(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return TryAllocate(size, Of(alignment));
}

void operator delete(void* block) noexcept { RawFree(block, kPlain); }
void operator delete[](void* block) noexcept { RawFree(block, kPlain); }
void operator delete(void* block, std::size_t) noexcept { RawFree(block, kPlain); }
void operator delete[](void* block, std::size_t) noexcept { RawFree(block, kPlain); }
void operator delete(void* block, const std::nothrow_t&) noexcept { RawFree(block, kPlain); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { RawFree(block, kPlain); }
// The alignment given to delete selects the free function, so it must match the one given to new.
void operator delete(void* block, std::align_val_t alignment) noexcept { RawFree(block, Of(alignment)); }
void operator delete[](void* block, std::align_val_t alignment) noexcept { RawFree(block, Of(alignment)); }
void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept { RawFree(block, Of(alignment)); }
void operator delete[](void* block, std::size_t, std::align_val_t alignment) noexcept { RawFree(block, Of(alignment)); }
void operator delete(void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  RawFree(block, Of(alignment));
}
void operator delete[](void* block, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  RawFree(block, Of(alignment));
}

namespace failing_allocations {

CountOperatorNew::CountOperatorNew() { g_counting.fetch_add(1); }
CountOperatorNew::~CountOperatorNew() { g_counting.fetch_sub(1); }

#ifdef _WIN32
bool CountsComAllocators() { return false; }
void FailAt(ULONG nth) { Arm(nth, false); }
void FailFrom(ULONG nth) { Arm(nth, true); }
// Disarms without resetting the totals, so FailedCount still covers the run just ended.
void Stop() { g_failAt.store(0); }
ULONG FailedCount() { return g_injected.load(); }
Pause::Pause() { ++t_paused; }
Pause::~Pause() { --t_paused; }
#else
bool CountsComAllocators() { return true; }
// Forwarding keeps operator new and the COM allocators in one sequence, so nth may fall on either.
void FailAt(ULONG nth) { RobComFailAllocationAt(nth); }
void FailFrom(ULONG nth) { RobComFailAllocationsFrom(nth); }
void Stop() { RobComStopFailingAllocations(); }
ULONG FailedCount() { return RobComFailedAllocationCount(); }
Pause::Pause() { RobComPauseAllocationFailures(); }
Pause::~Pause() { RobComResumeAllocationFailures(); }
#endif

}  // namespace failing_allocations
