#include "connection/common/Utf8.h"

#include <oleauto.h>

std::string ToUtf8(const OLECHAR* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t c = static_cast<char16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
      const char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string ToUtf8(BSTR text) { return text == nullptr ? std::string() : ToUtf8(text, SysStringLen(text)); }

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
    } else if (c >= 0xE0) {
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
    if (end - p <= extra) {
      out += static_cast<OLECHAR>(0xFFFD);
      break;
    }
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xC0) != 0x80) valid = false;
    }
    if (!valid) {
      out += static_cast<OLECHAR>(0xFFFD);
      ++p;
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
