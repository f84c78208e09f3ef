#pragma once
// Test hooks of the Linux COM layer; they do not exist in the Windows runtime,
// so tests that use them are Linux-only.
#include <windows.h>

ROBCOM_API_BEGIN

// --- Allocation failures -------------------------------------------------
// Every allocation of the layer's allocators counts: the BSTR functions
// (SysAllocString*, SysReAllocString*, VarBstrCat, the BSTR copy of
// VariantCopy) and the task allocator (CoTaskMemAlloc, CoTaskMemRealloc, and
// what uses it, such as StringFromCLSID). The settings hold for all threads.
// Counting begins with the first call of any of these functions in the
// process; allocations before it are neither counted nor made to fail.

// The nth allocation from now fails (1: the next one), that one only.
EXTERN_C void RobComFailAllocationAt(ULONG nth);
// The nth allocation from now and every one after it fail.
EXTERN_C void RobComFailAllocationsFrom(ULONG nth);
// Allocations succeed again.
EXTERN_C void RobComStopFailingAllocations(void);
// Allocations attempted since counting began, failed ones included.
EXTERN_C ULONG RobComAllocationCount(void);
// Allocations made to fail since counting began.
EXTERN_C ULONG RobComFailedAllocationCount(void);
// Counts one allocation made outside the layer, such as by a test's
// operator new, as one of the layer's, so that both fail in one sequence.
// TRUE: this one is to fail.
EXTERN_C BOOL RobComCountAllocation(void);
// While paused (calls nest), the calling thread's allocations neither count
// nor fail: for a test's own bookkeeping, such as a callback that records
// what reached it on another thread.
EXTERN_C void RobComPauseAllocationFailures(void);
EXTERN_C void RobComResumeAllocationFailures(void);

// Runs op with the 1st, 2nd, 3rd ... allocation failing until a run passes
// without hitting the failure; check(hr, failed) sees each run's result.
// Returns the number of runs that had a failure.
template <class Op, class Check>
ULONG RobComForEachAllocationFailure(Op&& op, Check&& check) {
  for (ULONG nth = 1;; ++nth) {
    const ULONG failedBefore = RobComFailedAllocationCount();
    RobComFailAllocationAt(nth);
    const HRESULT hr = op();
    RobComStopFailingAllocations();
    const bool failed = RobComFailedAllocationCount() != failedBefore;
    check(hr, failed);
    if (!failed) return nth - 1;
  }
}

// --- Debug output --------------------------------------------------------
// Receives each OutputDebugString text, one call at a time.
typedef void (*RobComDebugSink)(LPCWSTR text, void* context);
// Null restores the default (standard error).
EXTERN_C void RobComSetDebugSink(RobComDebugSink sink, void* context);

ROBCOM_API_END
