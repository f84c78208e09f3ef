#pragma once
// Finding the line ends (LF) of a module's bytes, sixteen bytes a step where
// the processor can: memchr costs a call per line, most of the time for
// short lines.
#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vc {

// Calls take(i) for the index i of every line end in bytes, in order.
template <class Take>
void ForEachLineEnd(const char* bytes, size_t size, Take&& take) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))); mask != 0; mask &= mask - 1) {
      take(i + static_cast<size_t>(__builtin_ctz(mask)));
    }
  }
#endif
  for (; i < size; ++i) {
    if (bytes[i] == '\n') take(i);
  }
}

}  // namespace vc
