/*
 * Gives callers a lock object that they allocate themselves and atomic operations on plain
 * variables. The lock functions work on the caller's CRITICAL_SECTION, which must be initialised
 * before it is entered and deleted once no thread uses it. The interlocked functions are inline
 * wrappers over compiler builtins and need no setup.
 */
#pragma once
// Critical sections (recursive, as on Windows) and interlocked operations
// (full barriers).
#include <robcom/base.h>

ROBCOM_API_BEGIN

typedef struct _RTL_CRITICAL_SECTION {
  // A recursive pthread mutex lives here; the layout is the layer's own.
  alignas(8) unsigned char opaque[48];
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

EXTERN_C void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
EXTERN_C void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
EXTERN_C BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Leaves must balance enters: a thread that entered twice has to leave twice before another can
// get in.
EXTERN_C void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// The new value.
inline LONG InterlockedIncrement(LONG volatile* addend) { return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* addend) { return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST); }
// The old value.
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
  return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
  // A failed comparison writes the current value into the local comparand; a successful one leaves
  // it equal to the old value. With 5 stored, comparand 3 and exchange 9, memory stays 5 and 5 is
  // returned.
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* addend) {
  return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* addend) {
  return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange, PVOID comparand) {
  // The false selects the strong form: a spurious failure would return the comparand itself, which
  // callers read as a successful swap.
  __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

ROBCOM_API_END
