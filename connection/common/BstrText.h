#pragma once
// A BSTR to and from a string of 16-bit units. The string's unit may be
// OLECHAR or char16_t: they differ in type where OLECHAR is wchar_t.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rob_connection {

// count bytes from from to to, sixteen a step where the build has vector
// stores: the C library's block copy of a large run (a page of module text,
// one answer per request) is many times slower on some processors when
// source and target are not aligned alike, as a BSTR's characters behind
// its length and a string's never are.
inline void CopyAnswerBytes(const void* from, size_t count, void* to) {
  const char* f = static_cast<const char*>(from);
  char* t = static_cast<char*>(to);
  size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= count; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + i)));
  }
#endif
  if (i < count) std::memcpy(t + i, f + i, count - i);
}

// Null reads as the empty text, as COM treats a null BSTR.
template <class Text>
Text FromBstr(BSTR text) {
  if (text == nullptr) return Text();
  const UINT length = SysStringLen(text);
  static_assert(sizeof(typename Text::value_type) == sizeof(OLECHAR), "16-bit units on both sides");
  Text out(length, typename Text::value_type());
  if (length != 0) std::memcpy(&out[0], text, length * sizeof(OLECHAR));
  return out;
}

// Null when out of memory.
template <class Text>
BSTR ToBstr(const Text& text) {
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
  if (out == nullptr) return nullptr;
  static_assert(sizeof(typename Text::value_type) == sizeof(OLECHAR), "16-bit units on both sides");
  // Copied whole: an answer can be a page of module text, one per request.
  if (!text.empty()) CopyAnswerBytes(text.data(), text.size() * sizeof(OLECHAR), out);
  return out;
}

}  // namespace rob_connection
