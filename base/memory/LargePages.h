#pragma once
// Fresh memory of a module's size, not yet touched (an uploaded text's
// array, a downloaded text's string), is asked to come in the system's large
// pages where it offers them on request (Linux's transparent huge pages): a
// few hundred page faults instead of tens of thousands while it is filled,
// and a quicker release. A hint only; elsewhere nothing.
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace rob_memory {

inline void PreferLargePages(void* memory, size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  const uintptr_t at = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t begin = (at + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (at + bytes) & ~(kLarge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

}  // namespace rob_memory
