#pragma once
// UTF-8 <-> UTF-16 for file names, environment values and debug text.
#include <robcom/base.h>

#include <string>

// Internal to the layer: the library exports only the Windows API.
// The formatter reads an attributed namespace as a block: left as written.
// clang-format off
namespace robcom __attribute__((visibility("hidden"))) {

// The conversions in place: put(unit) takes each UTF-16 unit (Decode) or
// UTF-8 byte (Encode) in turn, so a caller can count first and then write
// into its own buffer without allocating. Invalid input becomes U+FFFD;
// the result tells whether any was.
template <class Put>
bool DecodeUtf8(const char* text, std::size_t length, Put&& put);
template <class Put>
bool EncodeUtf8(const WCHAR* text, std::size_t length, Put&& put);

// The same into strings; these throw std::bad_alloc when memory runs out.
std::u16string Utf8ToUtf16(const char* text, std::size_t length, bool* invalid = nullptr);
std::string Utf16ToUtf8(const WCHAR* text, std::size_t length, bool* invalid = nullptr);

inline std::u16string Utf8ToUtf16(const std::string& text) { return Utf8ToUtf16(text.data(), text.size()); }
inline std::string Utf16ToUtf8(const std::u16string& text) { return Utf16ToUtf8(text.data(), text.size()); }
std::string Utf16ToUtf8(const WCHAR* terminated);

std::size_t TerminatedLength(const WCHAR* text);

// Copies text with a terminator into an out buffer of size characters, with
// the size rules of GetEnvironmentVariableW: the length without terminator
// when it fits, else the size needed with it.
DWORD CopyOut(const std::u16string& text, WCHAR* buffer, DWORD size);

}  // namespace robcom

namespace robcom {

// Case folding for names and comparisons: ASCII and Latin-1 letters.
inline WCHAR FoldCase(WCHAR c) {
  if (c >= u'A' && c <= u'Z') return static_cast<WCHAR>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<WCHAR>(c + 0x20);
  return c;
}

}  // namespace robcom

namespace robcom {

constexpr char32_t kReplacement = 0xFFFD;

template <class Put>
bool DecodeUtf8(const char* text, std::size_t length, Put&& put) {
  bool bad = false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < length) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      put(static_cast<char16_t>(lead));
      ++i;
      continue;
    }
    int extra;
    char32_t c;
    char32_t min;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, c = lead & 0x07, min = 0x10000;
    } else {
      bad = true;
      put(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int taken = 0;
    while (taken < extra && j < length && (p[j] & 0xC0) == 0x80) {
      c = (c << 6) | (p[j] & 0x3F);
      ++j;
      ++taken;
    }
    if (taken < extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      bad = true;
      put(static_cast<char16_t>(kReplacement));
      i = taken < extra ? j : i + 1 + static_cast<std::size_t>(extra);
      continue;
    }
    if (c < 0x10000) {
      put(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (c >> 10)));
      put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
    i = j;
  }
  return bad;
}

template <class Put>
bool EncodeUtf8(const WCHAR* text, std::size_t length, Put&& put) {
  bool bad = false;
  for (std::size_t i = 0; i < length; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      bad = true;
      c = kReplacement;
    }
    if (c < 0x80) {
      put(static_cast<char>(c));
    } else if (c < 0x800) {
      put(static_cast<char>(0xC0 | (c >> 6)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      put(static_cast<char>(0xE0 | (c >> 12)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      put(static_cast<char>(0xF0 | (c >> 18)));
      put(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      put(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      put(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return bad;
}

}  // namespace robcom
// clang-format on
