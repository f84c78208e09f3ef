/*
 * Critical sections built on recursive pthread mutexes that live inside the caller's own
 * CRITICAL_SECTION storage, so nothing is allocated here. A section must be initialized before it
 * is entered and deleted only when no thread holds it, and each successful enter needs its own
 * leave.
 */
#include <robcom/sync.h>

#include <pthread.h>

#include <cstdlib>

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque), "a mutex fits the critical section");
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION), "and is aligned for it");

pthread_mutex_t* Mutex(LPCRITICAL_SECTION section) { return reinterpret_cast<pthread_mutex_t*>(section->opaque); }

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // A thread may enter a critical section it already holds.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  // The function returns void and cannot report a failure, so it stops the process rather than
  // leave a mutex that later calls could not lock.
  if (pthread_mutex_init(Mutex(lpCriticalSection), &attributes) != 0) std::abort();
  pthread_mutexattr_destroy(&attributes);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD) {
  InitializeCriticalSection(lpCriticalSection);
  return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { pthread_mutex_destroy(Mutex(lpCriticalSection)); }

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { pthread_mutex_lock(Mutex(lpCriticalSection)); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // The thread that already holds the section gets TRUE and goes one level deeper; while another
  // thread holds it, the result is FALSE without waiting.
  return pthread_mutex_trylock(Mutex(lpCriticalSection)) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { pthread_mutex_unlock(Mutex(lpCriticalSection)); }
