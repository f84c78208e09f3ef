#pragma once
// A BSTR to and from a string of 16-bit units. The string's unit may be
// OLECHAR or char16_t: they differ in type where OLECHAR is wchar_t.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>

namespace rob_connection {

// Null reads as the empty text, as COM treats a null BSTR.
template <class Text>
Text FromBstr(BSTR text) {
  if (text == nullptr) return Text();
  const UINT length = SysStringLen(text);
  Text out(length, typename Text::value_type());
  for (UINT i = 0; i < length; ++i) out[i] = static_cast<typename Text::value_type>(text[i]);
  return out;
}

// Null when out of memory.
template <class Text>
BSTR ToBstr(const Text& text) {
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
  if (out == nullptr) return nullptr;
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<OLECHAR>(text[i]);
  return out;
}

}  // namespace rob_connection
