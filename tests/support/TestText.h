#pragma once
// Text helpers for tests: wire text in, readable narrow text out, and trace
// items with their line numbers masked so expectations stay exact.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "base/com/Bstr.h"
#include "base/com/Utf16.h"

inline Utf16String W(const char* text) {
  Utf16String out;
  // The cast through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(*p)));
  return out;
}

inline std::string Narrow(const OLECHAR* text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    const unsigned c = static_cast<unsigned>(text[i]);
    out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  }
  return out;
}
inline std::string Narrow(BSTR text) {
  return text == nullptr ? std::string("<null>") : Narrow(text, SysStringLen(text));
}
inline std::string Narrow(const Utf16String& text) { return Narrow(text.data(), text.size()); }

inline CBstr Bstr(const char* text) {
  CBstr out;
  const Utf16String w = W(text);
  out.Assign(w.data(), static_cast<UINT>(w.size()));
  return out;
}

// "msg:Source[123]; Source[45]; " -> "msg:Source[#]; Source[#]; "
inline std::string MaskLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] != '[') continue;
    size_t j = i + 1;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j > i + 1 && j < text.size() && text[j] == ']') {
      out.push_back('#');
      // Resumes just before the bracket because the loop adds one: in "[123]" j is 4, so i becomes
      // 3.
      i = j - 1;
    }
  }
  return out;
}
