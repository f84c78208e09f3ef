/*
 * Serialises threads of one process: a CLockHold enters in its constructor and leaves in its
 * destructor, so early returns and exceptions also unlock.
 */
#pragma once
// CLock: owns a critical section; CLockHold holds it for a scope.
#include <windows.h>

class CLock {
 public:
  CLock() { InitializeCriticalSection(&m_section); }
  ~CLock() { DeleteCriticalSection(&m_section); }
  CLock(const CLock&) = delete;
  CLock& operator=(const CLock&) = delete;

  void Enter() { EnterCriticalSection(&m_section); }
  void Leave() { LeaveCriticalSection(&m_section); }

 private:
  CRITICAL_SECTION m_section;
};

class CLockHold {
 public:
  explicit CLockHold(CLock& lock) : m_lock(lock) { m_lock.Enter(); }
  ~CLockHold() { m_lock.Leave(); }
  CLockHold(const CLockHold&) = delete;
  CLockHold& operator=(const CLockHold&) = delete;

 private:
  // Held by reference, so the CLock must outlive this hold.
  CLock& m_lock;
};
