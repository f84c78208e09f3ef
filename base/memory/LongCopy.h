#pragma once
// Copying a long run of bytes (a page of module text, one answer per
// request) sixteen bytes a step where the build has vector stores: the C
// library's block copy of a large run is many times slower on some
// processors when source and target are not aligned alike, which a page's
// text behind its header, or a BSTR's characters behind its length, never
// are.
#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rob_memory {

// count bytes from from to to; the two do not overlap.
inline void CopyLongRun(const void* from, size_t count, void* to) noexcept {
  const char* f = static_cast<const char*>(from);
  char* t = static_cast<char*>(to);
  size_t i = 0;
#ifdef __SSE2__
  constexpr size_t kStep = 16;
  for (; i + 4 * kStep <= count; i += 4 * kStep) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i + kStep));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i + 2 * kStep));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i + 3 * kStep));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i + kStep), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i + 2 * kStep), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i + 3 * kStep), d);
  }
#endif
  // The rest is shorter than a step of four vectors: a short copy is fast.
  if (i < count) std::memcpy(t + i, f + i, count - i);
}

}  // namespace rob_memory
