#pragma once
// Bytes widened to the characters of their values (ISO 8859-1), sixteen a
// step with SSE2: g++ leaves the plain loop scalar at -O2. out has room for
// size units.
#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

template <class CharT>
inline void WidenLatin1(const char* bytes, size_t size, CharT* out) {
  static_assert(sizeof(CharT) == 2, "16-bit units");
  size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < size; ++i) out[i] = static_cast<CharT>(static_cast<unsigned char>(bytes[i]));
}
