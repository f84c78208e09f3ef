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

// UTF-16 text that comes in pieces (the pages of a long answer) appended to
// one UTF-8 string, as ToUtf8 gives the pieces joined: a surrogate pair cut
// between two pieces is still one character. Finish() ends the text (a high
// surrogate left at its end becomes U+FFFD); the appender can be used again
// after it.
class CUtf8Appender {
 public:
  explicit CUtf8Appender(std::string& out) : m_out(out) {}
  void Append(const OLECHAR* text, size_t length);
  void Finish();

 private:
  std::string& m_out;
  char16_t m_pendingHigh = 0;  // the last piece's final unit, when a high surrogate
};
