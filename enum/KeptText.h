#pragma once
// The pieces of what an element source keeps of its checked answer, in a
// block of bytes (ElementSource.h): numbers and texts written one after the
// other, unaligned, and read back in the same order.
//
//   a number  7 bits a byte, low bits first, bit 7 set where more follow
//   a text    its length shifted left by one, as a number; bit 0 set means
//             its characters follow as 16-bit units, else as bytes (every
//             character at most U+00FF, as nearly every one is)
//
// The writers take a place with room for what they write (KeptNumberRoom,
// KeptTextRoom) and return the place after it; the readers return the place
// after what they read.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/com/Utf16.h"
#include "base/wire/Latin1.h"

constexpr size_t kKeptNumberRoom = 10;   // a 64-bit number, 7 bits a byte
constexpr size_t kKeptNumber32Room = 5;  // a 32-bit one
inline size_t KeptTextRoom(size_t units) { return kKeptNumberRoom + 2 * units; }

inline BYTE* PutKeptNumber(BYTE* out, uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<BYTE>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<BYTE>(value);
  return out;
}

inline const BYTE* GetKeptNumber(const BYTE* in, uint64_t* value) {
  if (*in < 0x80) {  // nearly every number
    *value = *in;
    return in + 1;
  }
  uint64_t got = 0;
  for (int shift = 0;; shift += 7) {
    const BYTE b = *in++;
    got |= uint64_t(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  *value = got;
  return in;
}

// The units as bytes into out while every one is at most U+00FF; false at
// the first that is not (out then holds some of them, to be overwritten).
// Eight units a step with SSE2, which every x86-64 build has.
inline bool NarrowToLatin1(const OLECHAR* units, size_t count, BYTE* out) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(v, 8), zero)) != 0xFFFF) return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
  }
#endif
  for (; i < count; ++i) {
    if (units[i] > 0xFF) return false;
    out[i] = static_cast<BYTE>(units[i]);
  }
  return true;
}

inline BYTE* PutKeptText(BYTE* out, Utf16View text) {
  const size_t count = text.size();
  // The length takes as many bytes with bit 0 set as without.
  BYTE* const chars = out + (PutKeptNumber(out, uint64_t(count) << 1) - out);
  const bool narrow = NarrowToLatin1(text.data(), count, chars);
  if (narrow) return chars + count;
  PutKeptNumber(out, (uint64_t(count) << 1) | 1);
  std::memcpy(chars, text.data(), count * sizeof(OLECHAR));
  return chars + count * sizeof(OLECHAR);
}

// A new BSTR of the text at `in` into *text (null when it cannot be had).
inline const BYTE* GetKeptText(const BYTE* in, BSTR* text) {
  uint64_t length = 0;
  in = GetKeptNumber(in, &length);
  const size_t count = static_cast<size_t>(length >> 1);
  *text = SysAllocStringLen(nullptr, static_cast<UINT>(count));
  if ((length & 1) == 0) {
    if (*text != nullptr) WidenLatin1(reinterpret_cast<const char*>(in), count, *text);
    return in + count;
  }
  if (*text != nullptr && count != 0) std::memcpy(*text, in, count * sizeof(OLECHAR));
  return in + count * sizeof(OLECHAR);
}

// Past the text at `in`, nothing made.
inline const BYTE* SkipKeptText(const BYTE* in) {
  uint64_t length = 0;
  in = GetKeptNumber(in, &length);
  return in + static_cast<size_t>(length >> 1) * ((length & 1) != 0 ? sizeof(OLECHAR) : 1);
}
