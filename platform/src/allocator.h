#pragma once
// The one allocator behind BSTRs and the task allocator, so that tests can
// count its allocations and make any of them fail.
#include <cstddef>

// Internal to the layer: the library exports only the Windows API.
// The formatter reads an attributed namespace as a block: left as written.
// clang-format off
namespace robcom __attribute__((visibility("hidden"))) {

// Null when out of memory or when a test asked for this one to fail.
void* Allocate(std::size_t size);
// Null, with block untouched, under the same conditions.
void* Reallocate(void* block, std::size_t size);
void Free(void* block);

}  // namespace robcom
// clang-format on
