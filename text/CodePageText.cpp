#include "text/CodePageText.h"

#include <oleauto.h>

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/com/Bstr.h"

namespace {

// The first index from start on whose character is above 0xFF (one exists).
ULONG FirstHigh(const unsigned short* text, ULONG start) noexcept {
  while (text[start] <= 0xFF) ++start;
  return start;
}

}  // namespace

// Sixteen characters a step with SSE2 where the build has it (every x86-64
// build), so the conversion runs at memory speed at any optimisation level;
// the compiler does not vectorise these loops at -O2. The rest one by one.
bool TextToLatin1(const unsigned short* text, ULONG count, BYTE* bytes, ULONG* badIndex) noexcept {
  ULONG i = 0;
#ifdef __SSE2__
  const __m128i highByte = _mm_set1_epi16(static_cast<short>(0xFF00));
  for (; count - i >= 16; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), highByte);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) {
      *badIndex = FirstHigh(text, i);
      return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < count; ++i) {
    if (text[i] > 0xFF) {
      *badIndex = i;
      return false;
    }
    bytes[i] = static_cast<BYTE>(text[i]);
  }
  return true;
}

bool FindNonLatin1(const unsigned short* text, ULONG count, ULONG* badIndex) noexcept {
  ULONG i = 0;
#ifdef __SSE2__
  const __m128i highByte = _mm_set1_epi16(static_cast<short>(0xFF00));
  for (; count - i >= 32; i += 32) {
    const __m128i* at = reinterpret_cast<const __m128i*>(text + i);
    const __m128i all = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                     _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(all, highByte), _mm_setzero_si128())) != 0xFFFF) {
      *badIndex = FirstHigh(text, i);
      return true;
    }
  }
#endif
  for (; i < count; ++i) {
    if (text[i] > 0xFF) {
      *badIndex = i;
      return true;
    }
  }
  return false;
}

bool AnsiIsSingleByte() noexcept {
#ifdef _WIN32
  CPINFO info;
  return GetCPInfo(CP_THREAD_ACP, &info) != FALSE && info.MaxCharSize == 1;
#else
  // The Linux layer's ANSI code page is ISO 8859-1.
  return true;
#endif
}

bool AnsiPieceToChars(const BYTE* bytes, ULONG count, OLECHAR* chars) noexcept {
  if (count == 0) return true;
  if (count > 0x7FFFFFFF) return false;
  const int length = static_cast<int>(count);
  return MultiByteToWideChar(CP_THREAD_ACP, 0, reinterpret_cast<const char*>(bytes), length, chars, length) == length;
}

bool AnsiToBstr(const BYTE* bytes, ULONG count, BSTR* text) noexcept {
  *text = nullptr;
  // Every byte, zero bytes included, as the text in an answer keeps them.
  const ULONG length = count;
  CBstr out;
  if (length == 0) {
    if (!out.Assign(OLESTR(""), 0)) return false;
    *text = out.Detach();
    return true;
  }
  if (length > 0x7FFFFFFF) return false;
  const char* source = reinterpret_cast<const char*>(bytes);
  const int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, source, static_cast<int>(length), nullptr, 0);
  if (needed <= 0) return false;
  out.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(needed)));
  if (out.IsNull()) return false;
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, source, static_cast<int>(length), out.Get(), needed) != needed)
    return false;
  *text = out.Detach();
  return true;
}
