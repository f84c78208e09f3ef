/*
 * Reads tokens from an argument string by looking at the cursor's rest and advancing only once a
 * token has proved good. A failed read therefore leaves the cursor where it was, and the caller
 * may try another form.
 */
#include "connection/virtual/core/ArgReader.h"

namespace vc {

namespace {
bool IsSpace(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
}  // namespace

bool ArgReader::Blank() {
  const TextView rest = m_cursor.Rest();
  if (rest.empty() || !IsSpace(rest.front())) return false;
  m_cursor.SkipSpace();
  return true;
}

bool ArgReader::Int(int32_t* value) {
  const TextView rest = m_cursor.Rest();
  size_t at = 0;
  const bool negative = at < rest.size() && rest[at] == u'-';
  if (negative) ++at;
  const size_t digits = at;
  int64_t magnitude = 0;
  while (at < rest.size() && IsDigit(rest[at])) {
    // An eleventh digit is refused before it is added, so the magnitude stays below 10^10 and
    // cannot overflow 64 bits.
    if (at - digits == 10) return false;
    magnitude = magnitude * 10 + (rest[at] - u'0');
    ++at;
  }
  if (at == digits) return false;
  const int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  *value = static_cast<int32_t>(signedValue);
  m_cursor.Advance(at);
  return true;
}

bool ArgReader::Position(Pos* pos) {
  const size_t start = m_cursor.Position();
  Pos read;
  if (Int(&read.line) && Char(u',') && Int(&read.col)) {
    *pos = read;
    return true;
  }
  // For "12,x" the number and the comma are already consumed, so the cursor goes back before the
  // 12.
  m_cursor.Seek(start);
  return false;
}

}  // namespace vc
