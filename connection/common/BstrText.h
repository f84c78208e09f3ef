#pragma once
// A BSTR to and from a string of 16-bit units. The string's unit may be
// OLECHAR or char16_t: they differ in type where OLECHAR is wchar_t.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstring>

#include "base/memory/LongCopy.h"

namespace rob_connection {

// Null reads as the empty text, as COM treats a null BSTR.
template <class Text>
Text FromBstr(BSTR text) {
  if (text == nullptr) return Text();
  const UINT length = SysStringLen(text);
  static_assert(sizeof(typename Text::value_type) == sizeof(OLECHAR), "16-bit units on both sides");
  Text out(length, typename Text::value_type());
  if (length != 0) std::memcpy(&out[0], text, length * sizeof(OLECHAR));
  return out;
}

// Null when out of memory.
template <class Text>
BSTR ToBstr(const Text& text) {
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
  if (out == nullptr) return nullptr;
  static_assert(sizeof(typename Text::value_type) == sizeof(OLECHAR), "16-bit units on both sides");
  // Copied whole: an answer can be a page of module text, one per request.
  if (!text.empty()) rob_memory::CopyLongRun(text.data(), text.size() * sizeof(OLECHAR), out);
  return out;
}

}  // namespace rob_connection
