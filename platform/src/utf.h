#pragma once
// UTF-8 <-> UTF-16 for file names, environment values and debug text.
#include <robcom/base.h>

#include <string>

// Internal to the layer: the library exports only the Windows API.
namespace robcom __attribute__((visibility("hidden"))) {

// Invalid input becomes U+FFFD; *invalid (when given) tells whether any did.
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
