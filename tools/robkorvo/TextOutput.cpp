#include "tools/robkorvo/TextOutput.h"

#include "tools/robkorvo/Terminal.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool IsHighSurrogate(OLECHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// How many of text's first units are ASCII, sixteen a step where the
// processor can.
size_t AsciiRun(const OLECHAR* text, size_t length) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; i + 16 <= length; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    const __m128i any = _mm_and_si128(_mm_or_si128(a, b), high);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF) break;
  }
#endif
  while (i < length && text[i] < 0x80) ++i;
  return i;
}

// ASCII units as their bytes, appended to out.
void AppendAscii(const OLECHAR* text, size_t length, std::string& out) {
  const size_t old = out.size();
  out.resize(old + length);
  char* const o = &out[old];
  size_t i = 0;
#ifdef __SSE2__
  for (; i + 16 <= length; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(a, b));
  }
#endif
  for (; i < length; ++i) o[i] = static_cast<char>(text[i]);
}

}  // namespace

void CTextOutput::Convert(const OLECHAR* text, size_t length) {
  // Runs of ASCII (nearly all of a module) are narrowed here; the rest goes
  // through the appender, which also takes the unit after a high surrogate
  // it holds, so that it pairs or replaces it as it does for any text.
  size_t i = 0;
  bool owed = m_appenderHoldsHigh;
  while (i < length) {
    if (!owed) {
      const size_t run = AsciiRun(text + i, length - i);
      AppendAscii(text + i, run, m_piece);
      i += run;
      if (i == length) break;
    }
    size_t j = owed ? i + 1 : i;
    while (j < length && text[j] >= 0x80) ++j;
    m_append.Append(text + i, j - i);
    owed = IsHighSurrogate(text[j - 1]);
    i = j;
  }
  m_appenderHoldsHigh = owed;
}

bool CTextOutput::Write(const OLECHAR* text, size_t length) {
  m_piece.clear();
  if (m_heldReturn) m_piece.push_back('\r');
  m_heldReturn = false;
  Convert(text, length);
  if (m_escape && !m_piece.empty() && m_piece.back() == '\r') {
    m_piece.pop_back();
    m_heldReturn = true;
  }
  return Put();
}

bool CTextOutput::Finish() {
  m_piece.clear();
  if (m_heldReturn) m_piece.push_back('\r');
  m_heldReturn = false;
  m_append.Finish();
  m_appenderHoldsHigh = false;
  return Put() && std::fflush(m_out) == 0;
}

bool CTextOutput::Put() {
  if (m_piece.empty()) return true;
  m_bytes += m_piece.size();
  m_endsLine = m_piece.back() == '\n';
  if (!m_escape) return std::fwrite(m_piece.data(), 1, m_piece.size(), m_out) == m_piece.size();
  const std::string shown = EscapeControls(m_piece);
  return std::fwrite(shown.data(), 1, shown.size(), m_out) == shown.size();
}
