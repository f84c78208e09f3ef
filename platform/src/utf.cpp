/*
 * String and buffer forms of the UTF conversions, collecting the units that the templates in utf.h
 * put out one at a time.
 */
#include "utf.h"

namespace robcom {

std::u16string Utf8ToUtf16(const char* text, std::size_t length, bool* invalid) {
  std::u16string out;
  // Enough for the whole result, since decoding never puts out more UTF-16 units than it reads
  // bytes.
  out.reserve(length);
  const bool bad = DecodeUtf8(text, length, [&out](char16_t unit) { out.push_back(unit); });
  if (invalid != nullptr) *invalid = bad;
  return out;
}

std::string Utf16ToUtf8(const WCHAR* text, std::size_t length, bool* invalid) {
  std::string out;
  out.reserve(length);
  const bool bad = EncodeUtf8(text, length, [&out](char byte) { out.push_back(byte); });
  if (invalid != nullptr) *invalid = bad;
  return out;
}

std::string Utf16ToUtf8(const WCHAR* terminated) {
  return terminated == nullptr ? std::string() : Utf16ToUtf8(terminated, TerminatedLength(terminated));
}

std::size_t TerminatedLength(const WCHAR* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

DWORD CopyOut(const std::u16string& text, WCHAR* buffer, DWORD size) {
  const std::size_t needed = text.size() + 1;
  // The size counts the terminator: "abc" needs 4, so a size of 3 returns 4 and leaves the buffer
  // untouched, while a size of 4 copies it and returns 3.
  if (buffer == nullptr || size < needed) return static_cast<DWORD>(needed);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

}  // namespace robcom
