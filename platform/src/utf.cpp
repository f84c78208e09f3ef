#include "utf.h"

namespace robcom {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void Append16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void Append8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(const char* text, std::size_t length, bool* invalid) {
  std::u16string out;
  out.reserve(length);
  bool bad = false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < length) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      out.push_back(lead);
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
      out.push_back(static_cast<char16_t>(kReplacement));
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
      out.push_back(static_cast<char16_t>(kReplacement));
      i = taken < extra ? j : i + 1 + static_cast<std::size_t>(extra);
      continue;
    }
    Append16(out, c);
    i = j;
  }
  if (invalid != nullptr) *invalid = bad;
  return out;
}

std::string Utf16ToUtf8(const WCHAR* text, std::size_t length, bool* invalid) {
  std::string out;
  out.reserve(length);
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
    Append8(out, c);
  }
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
  if (buffer == nullptr || size < needed) return static_cast<DWORD>(needed);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

}  // namespace robcom
