// The ANSI code page is ISO 8859-1, so that a byte string (a module text
// file) survives a trip through UTF-16 unchanged. No conversion allocates:
// they cannot fail for want of memory.
#include <robcom/codepage.h>
#include <robcom/hresult.h>
#include <robcom/system.h>

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "utf.h"

namespace {

constexpr UINT kLatin1 = 28591;
constexpr LCID kEnglishUnitedStates = 0x0409;

enum class Page { Latin1, Utf8, Unknown };

Page Classify(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case kLatin1:
      return Page::Latin1;
    case CP_UTF8:
      return Page::Utf8;
    default:
      return Page::Unknown;
  }
}

// The ISO 8859-1 loops, sixteen units a step with SSE2 where the build has
// it: the compiler leaves them scalar at -O2, and module texts of many
// megabytes pass through them.
void WidenLatin1(const unsigned char* bytes, std::size_t length, WCHAR* out) {
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; length - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; i < length; ++i) out[i] = bytes[i];
}

// Units above 0xFF become fallback; true when there was one. out may be
// null: then only the answer.
bool NarrowLatin1(const WCHAR* text, std::size_t length, char* out, char fallback) {
  bool used = false;
  std::size_t i = 0;
#ifdef __SSE2__
  const __m128i highByte = _mm_set1_epi16(static_cast<short>(0xFF00));
  for (; length - i >= 16; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), highByte);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;  // the rest one by one
    if (out != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < length; ++i) {
    const WCHAR c = text[i];
    if (c > 0xFF) used = true;
    if (out != nullptr) out[i] = c > 0xFF ? fallback : static_cast<char>(c);
  }
  return used;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// A UTF-8 conversion, counted first and then written straight into the
// caller's buffer: nothing is allocated, so it cannot run out of memory.
// convert(put) runs the conversion and returns whether the input had
// invalid units; strict refuses those.
template <class Char, class Convert>
int Deliver(Convert&& convert, bool strict, Char* out, int size) {
  std::size_t needed = 0;
  const bool invalid = convert([&needed](Char) { ++needed; });
  if (invalid && strict) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (needed > static_cast<std::size_t>(0x7FFFFFFF)) return Fail(ERROR_INVALID_PARAMETER);
  if (size == 0) return static_cast<int>(needed);
  if (static_cast<std::size_t>(size) < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::size_t at = 0;
  convert([out, &at](Char c) { out[at++] = c; });
  return static_cast<int>(needed);
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
  const Page page = Classify(CodePage);
  if (page == Page::Unknown) return Fail(ERROR_INVALID_PARAMETER);
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && lpWideCharStr == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (page == Page::Utf8 && (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0)
    return Fail(ERROR_INVALID_FLAGS);
  const std::size_t length =
      cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<std::size_t>(cbMultiByte);
  if (page == Page::Latin1) {
    // One character per byte: measured and written in place, since module
    // texts of many megabytes pass through here.
    if (length > static_cast<std::size_t>(0x7FFFFFFF)) return Fail(ERROR_INVALID_PARAMETER);
    const int needed = static_cast<int>(length);
    if (cchWideChar == 0) return needed;
    if (cchWideChar < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    WidenLatin1(reinterpret_cast<const unsigned char*>(lpMultiByteStr), length, lpWideCharStr);
    return needed;
  }
  return Deliver<WCHAR>([&](auto put) { return robcom::DecodeUtf8(lpMultiByteStr, length, put); },
                        (dwFlags & MB_ERR_INVALID_CHARS) != 0, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  const Page page = Classify(CodePage);
  if (page == Page::Unknown) return Fail(ERROR_INVALID_PARAMETER);
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const std::size_t length =
      cchWideChar == -1 ? robcom::TerminatedLength(lpWideCharStr) + 1 : static_cast<std::size_t>(cchWideChar);
  if (page == Page::Latin1) {
    if (length > static_cast<std::size_t>(0x7FFFFFFF)) return Fail(ERROR_INVALID_PARAMETER);
    const int needed = static_cast<int>(length);
    const char fallback = lpDefaultChar != nullptr ? *lpDefaultChar : '?';
    if (cbMultiByte != 0 && cbMultiByte < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    const bool used = NarrowLatin1(lpWideCharStr, length, cbMultiByte != 0 ? lpMultiByteStr : nullptr, fallback);
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = used ? TRUE : FALSE;
    return needed;
  }
  // UTF-8 has no default character.
  if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) return Fail(ERROR_INVALID_FLAGS);
  return Deliver<char>([&](auto put) { return robcom::EncodeUtf8(lpWideCharStr, length, put); },
                       (dwFlags & WC_ERR_INVALID_CHARS) != 0, lpMultiByteStr, cbMultiByte);
}

UINT GetACP() { return kLatin1; }
LCID GetUserDefaultLCID() { return kEnglishUnitedStates; }
LCID GetSystemDefaultLCID() { return kEnglishUnitedStates; }
LCID GetThreadLocale() { return kEnglishUnitedStates; }
