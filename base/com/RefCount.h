#pragma once
// CRefCount: the one reference count of a COM object. AddRef and Release
// return the new count; the owner deletes itself when Release returns 0.
#include <windows.h>

#include <atomic>

class CRefCount {
 public:
  explicit CRefCount(ULONG initial = 0) : m_refs(initial) {}
  CRefCount(const CRefCount&) = delete;
  CRefCount& operator=(const CRefCount&) = delete;

  ULONG AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() { return m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  std::atomic<ULONG> m_refs;
};
