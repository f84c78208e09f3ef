#pragma once
// UTF-16 surrogate pairs: a character above U+FFFF is two units, and no
// position or edit may fall between them.
#include <windows.h>

namespace lsp {

inline bool IsHighSurrogate(OLECHAR c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(OLECHAR c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline char32_t CodePointOfPair(OLECHAR high, OLECHAR low) {
  return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}

}  // namespace lsp
