#pragma once
// Allocation failures for the out-of-memory sweeps, in one count: operator new
// (replaced by FailingNew.cpp, which a program links to use this) and, in the
// Linux build, the COM layer's allocators (BSTRs, the task allocator). Under
// Windows the real COM allocators cannot be made to fail, so there operator
// new fails alone.
//
// operator new counts only inside a CountOperatorNew scope, so a program that
// links the replacement behaves as before until a sweep asks for it.
#include <windows.h>

#include <functional>
#include <initializer_list>

namespace failing_allocations {

// True where the COM allocators share the count (the Linux layer).
bool CountsComAllocators();

// The nth allocation from now fails (1: the next one), that one only.
void FailAt(ULONG nth);
// The nth allocation from now and every one after it fail.
void FailFrom(ULONG nth);
// Allocations succeed again.
void Stop();
// Allocations made to fail so far.
ULONG FailedCount();

// operator new counts (and can fail) while one of these lives.
class CountOperatorNew {
 public:
  CountOperatorNew();
  ~CountOperatorNew();
  CountOperatorNew(const CountOperatorNew&) = delete;
  CountOperatorNew& operator=(const CountOperatorNew&) = delete;
};

// The calling thread's allocations neither count nor fail while one of
// these lives: for a test's own bookkeeping inside a sweep.
class Pause {
 public:
  Pause();
  ~Pause();
  Pause(const Pause&) = delete;
  Pause& operator=(const Pause&) = delete;
};

enum class Mode {
  Once,        // the nth allocation fails, the ones after it succeed
  Persistent,  // the nth and every one after it fail
};
inline const char* ModeName(Mode mode) { return mode == Mode::Once ? "once" : "persistently"; }

// For each mode: prepare() with allocations succeeding, then run() with the
// 1st, 2nd, 3rd ... allocation failing, until a run passes without hitting a
// failure; check(mode, nth, failed) after each run, allocations succeeding
// again. operator new counts throughout. Returns the runs that had a failure.
template <class Prepare, class Run, class Check>
ULONG ForEachFailure(Prepare&& prepare, Run&& run, Check&& check) {
  // Far beyond any operation here: a loop that never ends is a fault too.
  constexpr ULONG kMostRuns = 100000;
  CountOperatorNew counting;
  ULONG failedRuns = 0;
  for (const Mode mode : {Mode::Once, Mode::Persistent}) {
    for (ULONG nth = 1; nth <= kMostRuns; ++nth) {
      prepare();
      const ULONG before = FailedCount();
      if (mode == Mode::Once) {
        FailAt(nth);
      } else {
        FailFrom(nth);
      }
      run();
      Stop();
      const bool failed = FailedCount() != before;
      check(mode, nth, failed);
      if (!failed) break;
      ++failedRuns;
    }
  }
  return failedRuns;
}

}  // namespace failing_allocations
