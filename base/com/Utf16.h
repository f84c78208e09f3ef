#pragma once
// The one UTF-16 string and view type: the wire text, BSTR contents and
// messages are all sequences of OLECHAR (16 bits on both builds).
#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

using Utf16String = std::basic_string<OLECHAR>;
using Utf16View = std::basic_string_view<OLECHAR>;

// A BSTR's every character (a null BSTR is empty).
inline Utf16View BstrView(BSTR text) { return text == nullptr ? Utf16View() : Utf16View(text, SysStringLen(text)); }

// The text as C functions read it: up to its first null character.
inline Utf16View UpToNull(Utf16View text) { return text.substr(0, text.find(OLECHAR(0))); }
