#pragma once
// Finding the line ends (LF) of a module's bytes, sixteen bytes a step where
// the processor can: memchr costs a call per line, most of the time for
// short lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// The set bits of a 16-bit mask.
inline size_t BitCount16(unsigned mask) {
  mask = mask - ((mask >> 1) & 0x5555u);
  mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
  mask = (mask + (mask >> 4)) & 0x0F0Fu;
  return (mask + (mask >> 8)) & 0x1Fu;
}

// The line ends in bytes, counted sixteen bytes a step; at(k, i) is called
// with the index i of the k-th of them (from 1) for k = first, first + every
// and so on (first 0: never), so that a few of many are found in the pass
// that counts them.
template <class At>
size_t CountLineEnds(const char* bytes, size_t size, size_t first, size_t every, At&& at) {
  size_t count = 0;
  size_t next = first == 0 ? SIZE_MAX : first;
  size_t i = 0;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  // A kilobyte at a time is only counted (each byte lane of the sum stays
  // below 256), and looked through for the line end wanted when it holds it.
  constexpr size_t kRun = 64;
  while (i + 16 <= size) {
    const size_t run = std::min<size_t>((size - i) / 16, kRun);
    __m128i lanes = zero;
    for (size_t b = 0; b < run; ++b) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16 * b));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    const size_t inRun = static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    if (count + inRun < next) {
      count += inRun;
      i += 16 * run;
      continue;
    }
    for (const size_t end = i + 16 * run; i < end; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
      if (mask == 0) continue;
      const size_t n = BitCount16(mask);
      while (count + n >= next) {
        unsigned m = mask;
        for (size_t skip = next - count - 1; skip > 0; --skip) m &= m - 1;
        at(next, i + static_cast<size_t>(__builtin_ctz(m)));
        next = every == 0 || SIZE_MAX - every < next ? SIZE_MAX : next + every;
      }
      count += n;
    }
  }
#endif
  for (; i < size; ++i) {
    if (bytes[i] != '\n') continue;
    if (++count == next) {
      at(count, i);
      next = every == 0 || SIZE_MAX - every < next ? SIZE_MAX : next + every;
    }
  }
  return count;
}

// The index of the last line end in bytes, or size when there is none.
inline size_t LastLineEnd(const char* bytes, size_t size) {
  size_t i = size;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi8('\n');
  for (; i >= 16; i -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i - 16));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return i - 16 + static_cast<size_t>(31 - __builtin_clz(mask));
  }
#endif
  while (i > 0) {
    if (bytes[--i] == '\n') return i;
  }
  return size;
}

// The index of the n-th line end (from 1) in bytes, or size when there are
// fewer.
inline size_t NthLineEnd(const char* bytes, size_t size, size_t n) {
  size_t found = size;
  CountLineEnds(bytes, size, n, 0, [&](size_t, size_t i) { found = i; });
  return found;
}

}  // namespace vc
