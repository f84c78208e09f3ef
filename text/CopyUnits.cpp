// Copying a long run of UTF-16 units.
#include "text/CopyUnits.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

void CopyUnits(const OLECHAR* from, size_t count, OLECHAR* to) {
#ifdef __SSE2__
  constexpr size_t kStep = 8;  // units in 16 bytes
  size_t i = 0;
  for (; i + 4 * kStep <= count; i += 4 * kStep) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + kStep));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 2 * kStep));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 3 * kStep));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + kStep), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 2 * kStep), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 3 * kStep), d);
  }
  // The rest is shorter than a step of four vectors: a short copy is fast.
  if (i < count) std::memcpy(to + i, from + i, (count - i) * sizeof(OLECHAR));
#else
  if (count > 0) std::memcpy(to, from, count * sizeof(OLECHAR));
#endif
}
