/*
 * Task memory on top of the layer's allocator.
 */
#include <robcom/taskmem.h>

#include "allocator.h"

LPVOID CoTaskMemAlloc(SIZE_T cb) { return robcom::Allocate(cb); }

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (pv == nullptr) return robcom::Allocate(cb);
  // Null here means the block was freed, so pv must not be used again.
  if (cb == 0) {
    robcom::Free(pv);
    return nullptr;
  }
  return robcom::Reallocate(pv, cb);
}

void CoTaskMemFree(LPVOID pv) { robcom::Free(pv); }
