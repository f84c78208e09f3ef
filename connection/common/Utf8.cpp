#include "connection/common/Utf8.h"

#include <oleauto.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool IsHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One code point (no surrogate) in UTF-8 at o; the end of what was written.
char* Encode(char32_t c, char* o) {
  if (c < 0x80) {
    *o++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<char>(0xC0 | (c >> 6));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (c >> 12));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (c >> 18));
    *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return o;
}

// Appends text[0, length) to out. With holdLastHigh, a high surrogate that
// is the text's last unit is not written: true is returned, and the caller
// pairs it with what comes next. The output goes through a buffer on the
// stack, appended in large pieces, so the string grows only as it needs to
// (a caller that reserved the text's size never reallocates). Runs of ASCII
// go eight units a step with SSE2 (g++ leaves the byte loop scalar at -O2).
bool AppendUtf8(std::string& out, const OLECHAR* text, size_t length, bool holdLastHigh) {
  constexpr size_t kBuffer = 16384;
  char buffer[kBuffer];
  char* o = buffer;
  // Room for one step: eight ASCII bytes or one four-byte character.
  char* const limit = buffer + kBuffer - 8;
  size_t i = 0;
  bool held = false;
  while (i < length) {
    if (o >= limit) {
      out.append(buffer, static_cast<size_t>(o - buffer));
      o = buffer;
    }
#ifdef __SSE2__
    if (i + 8 <= length) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(units, units));
        o += 8;
        i += 8;
        continue;
      }
    }
#endif
    char32_t c = static_cast<char16_t>(text[i]);
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      ++i;
      continue;
    }
    if (IsHigh(c) && i + 1 == length && holdLastHigh) {
      held = true;
      break;
    }
    if (IsHigh(c) && i + 1 < length) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (IsLow(low)) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    o = Encode(c, o);
    ++i;
  }
  out.append(buffer, static_cast<size_t>(o - buffer));
  return held;
}

}  // namespace

std::string ToUtf8(const OLECHAR* text, size_t length) {
  std::string out;
  out.reserve(length);
  AppendUtf8(out, text, length, false);
  return out;
}

std::string ToUtf8(BSTR text) { return text == nullptr ? std::string() : ToUtf8(text, SysStringLen(text)); }

void CUtf8Appender::Append(const OLECHAR* text, size_t length) {
  if (length == 0) return;
  if (m_pendingHigh != 0) {
    const OLECHAR pair[2] = {static_cast<OLECHAR>(m_pendingHigh), text[0]};
    m_pendingHigh = 0;
    if (IsLow(static_cast<char16_t>(text[0]))) {
      AppendUtf8(m_out, pair, 2, false);
      ++text;
      --length;
    } else {
      AppendUtf8(m_out, pair, 1, false);  // a lone high surrogate
    }
  }
  if (AppendUtf8(m_out, text, length, true)) m_pendingHigh = static_cast<char16_t>(text[length - 1]);
}

void CUtf8Appender::Finish() {
  if (m_pendingHigh == 0) return;
  const OLECHAR lone = static_cast<OLECHAR>(m_pendingHigh);
  m_pendingHigh = 0;
  AppendUtf8(m_out, &lone, 1, false);
}

Utf16String FromUtf8(const std::string& text) {
  Utf16String out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    char32_t c = *p;
    int extra = 0;
    if (c >= 0xF0 && c <= 0xF4) {
      c &= 0x07;
      extra = 3;
    } else if (c >= 0xE0 && c <= 0xEF) {
      c &= 0x0F;
      extra = 2;
    } else if (c >= 0xC2 && c <= 0xDF) {
      c &= 0x1F;
      extra = 1;
    } else if (c >= 0x80) {
      out += static_cast<OLECHAR>(0xFFFD);
      ++p;
      continue;
    }
    // A sequence cut short, by the end or by a byte that does not continue
    // it, is one replacement character; what follows it is still read.
    int continued = 0;
    while (continued < extra && end - p > continued + 1 && (p[continued + 1] & 0xC0) == 0x80) ++continued;
    if (continued < extra) {
      out += static_cast<OLECHAR>(0xFFFD);
      p += continued + 1;
      continue;
    }
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (p[k] & 0x3F);
    p += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<OLECHAR>(0xD800 + (c >> 10));
      out += static_cast<OLECHAR>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<OLECHAR>(c);
    }
  }
  return out;
}
