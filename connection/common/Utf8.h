#pragma once
// UTF-16 text (the wire, BSTRs) to and from UTF-8 (consoles, logs, test
// messages). Unpaired surrogates become U+FFFD.
#include <windows.h>
#include <oleauto.h>

#include <string>
#include "base/com/Utf16.h"


std::string ToUtf8(const OLECHAR* text, size_t length);
inline std::string ToUtf8(const Utf16String& text) { return ToUtf8(text.data(), text.size()); }
std::string ToUtf8(BSTR text);
// Invalid UTF-8 bytes become U+FFFD.
Utf16String FromUtf8(const std::string& text);
