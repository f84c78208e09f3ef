#pragma once
// CRobEnumArray<T>: owns an element array while an unpack operation fills it
// and until an enumerator takes it over. Elements start zeroed, so an array
// that is only partly read frees cleanly.
//
// The array is one task-allocator block; the enumerator that takes it frees it
// with the same allocator. A block always has room for at least one element,
// so an empty list still has an array (begin == end, not null).
#include <windows.h>
#include <objbase.h>

#include <cstring>

#include "enum/EnumElements.h"

// Frees every element of [first, first + count) and then the block.
template <class T>
void RobFreeElementArray(T* first, size_t count) {
  if (first == nullptr) return;
  for (size_t i = 0; i < count; ++i) RobEnumElement<T>::Free(first[i]);
  CoTaskMemFree(first);
}

// A zeroed block for count elements; null when the allocator is exhausted or
// the byte size does not fit in 32 bits (an announced count that large is
// treated as an allocation failure on both builds).
template <class T>
T* RobAllocElementArray(size_t count) {
  const size_t n = count == 0 ? 1 : count;
  if (n > size_t(0xFFFFFFFFu) / sizeof(T)) return nullptr;
  void* block = CoTaskMemAlloc(n * sizeof(T));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, n * sizeof(T));
  return static_cast<T*>(block);
}

template <class T>
class CRobEnumArray {
 public:
  CRobEnumArray() = default;
  CRobEnumArray(const CRobEnumArray&) = delete;
  CRobEnumArray& operator=(const CRobEnumArray&) = delete;
  ~CRobEnumArray() { Free(); }

  // Room for count zeroed elements; E_OUTOFMEMORY when that cannot be had
  // (the size overflowing included). What was held before is freed first.
  HRESULT Allocate(ULONG count) {
    Free();
    m_first = RobAllocElementArray<T>(count);
    if (m_first == nullptr) return E_OUTOFMEMORY;
    m_count = count;
    return S_OK;
  }
  void Free() {
    RobFreeElementArray(m_first, m_count);
    m_first = nullptr;
    m_count = 0;
  }
  // Hands the block over; this owner is left empty.
  T* Release() {
    T* first = m_first;
    m_first = nullptr;
    m_count = 0;
    return first;
  }

  T* Data() const { return m_first; }
  ULONG Count() const { return m_count; }
  T& operator[](ULONG i) const { return m_first[i]; }
  bool IsNull() const { return m_first == nullptr; }

 private:
  T* m_first = nullptr;
  ULONG m_count = 0;
};
