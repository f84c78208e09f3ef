#pragma once
// UTF-16 text (the wire, BSTRs) to and from UTF-8 (consoles, logs, test
// messages). Unpaired surrogates become U+FFFD.
#include <windows.h>
#include <oleauto.h>

#include <string>

using Text16 = std::basic_string<OLECHAR>;

std::string ToUtf8(const OLECHAR* text, size_t length);
inline std::string ToUtf8(const Text16& text) { return ToUtf8(text.data(), text.size()); }
std::string ToUtf8(BSTR text);
// Invalid UTF-8 bytes become U+FFFD.
Text16 FromUtf8(const std::string& text);
