/*
 * Converts text between the UTF-16 of the wire and the bytes of module text, and decides which
 * names may reach the file system. Module bytes go out through ModuleToWire or AppendModuleToWire
 * and come back through WireToModule; both directions choose the code page with the same test, so
 * they agree on Windows, and elsewhere they use ISO 8859-1 through Widen and Narrow. UTF-8 has its
 * own pair of converters, which replace what they cannot map instead of failing. The name checks
 * share one character set and one device-name test. Nothing here keeps state between calls.
 */
#include "connection/virtual/core/VcText.h"

#include <algorithm>
#include <array>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/wire/Latin1.h"

namespace vc {

namespace {

// Through a buffer on the stack: resizing a char16_t string fills it one
// character at a time first, appending copies at memory speed.
void AppendWidened(Text* out, std::string_view latin1) {
  // 5000 bytes, for example, are appended as pieces of 2048, 2048 and 904 characters.
  constexpr size_t kPiece = 2048;
  char16_t piece[kPiece];
  for (size_t at = 0; at < latin1.size(); at += kPiece) {
    const size_t n = std::min(kPiece, latin1.size() - at);
    WidenLatin1(latin1.data() + at, n, piece);
    out->append(piece, n);
  }
}

}  // namespace

Text Widen(std::string_view latin1) {
  Text text;
  AppendWidened(&text, latin1);
  return text;
}

// On failure latin1 is left empty, never half converted. badIndex is written only then, so a
// caller must not read it after success.
bool Narrow(TextView text, std::string* latin1, size_t* badIndex) {
  latin1->assign(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] > 0xFF) {
      if (badIndex != nullptr) *badIndex = i;
      latin1->clear();
      return false;
    }
    (*latin1)[i] = static_cast<char>(static_cast<unsigned char>(text[i]));
  }
  return true;
}

#ifdef _WIN32
namespace {

// The thread's ANSI code page, when each of its characters is one byte.
bool SingleByteCodePage(UINT* page) {
  CPINFO info;
  // PageAnswer counts one character per byte when it cuts a page, so a multi-byte code page is
  // refused here and the callers fall back to ISO 8859-1.
  if (!GetCPInfo(CP_THREAD_ACP, &info) || info.MaxCharSize != 1) return false;
  *page = CP_THREAD_ACP;
  return true;
}

}  // namespace

Text ModuleToWire(std::string_view bytes) {
  UINT page = 0;
  // The Windows call takes its lengths as int and fails on a length of zero, so both cases go to
  // Widen.
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF || !SingleByteCodePage(&page)) return Widen(bytes);
  Text text(bytes.size(), u'\0');
  const int made = MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()),
                                       reinterpret_cast<wchar_t*>(&text[0]), static_cast<int>(text.size()));
  // A count other than one character per byte means the conversion failed, and the whole text is
  // widened afresh.
  if (made != static_cast<int>(bytes.size())) return Widen(bytes);
  return text;
}

bool WireToModule(TextView text, std::string* bytes, size_t* badIndex) {
  UINT page = 0;
  if (!SingleByteCodePage(&page)) return Narrow(text, bytes, badIndex);
  bytes->assign(text.size(), '\0');
  // One character per call, so that the index of a refused one is known.
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = static_cast<wchar_t>(text[i]);
    BOOL lossy = FALSE;
    char byte = 0;
    // No best fit: a character the code page lacks is refused, not replaced.
    const int made = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &c, 1, &byte, 1, nullptr, &lossy);
    if (made != 1 || lossy) {
      if (badIndex != nullptr) *badIndex = i;
      bytes->clear();
      return false;
    }
    (*bytes)[i] = byte;
  }
  return true;
}

// What out already holds, such as the header PageAnswer puts there, stays untouched: the
// conversion writes from old on.
void AppendModuleToWire(Text* out, std::string_view bytes) {
  UINT page = 0;
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF || !SingleByteCodePage(&page)) return AppendWidened(out, bytes);
  const size_t old = out->size();
  out->resize(old + bytes.size());
  const int made = MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()),
                                       reinterpret_cast<wchar_t*>(&(*out)[0] + old), static_cast<int>(bytes.size()));
  // The room is already made, so the fallback overwrites the same places instead of appending.
  if (made != static_cast<int>(bytes.size())) WidenLatin1(bytes.data(), bytes.size(), &(*out)[0] + old);
}

const char* ModuleCharset() { return "a character of this machine's code page"; }
#else
Text ModuleToWire(std::string_view bytes) { return Widen(bytes); }
void AppendModuleToWire(Text* out, std::string_view bytes) { AppendWidened(out, bytes); }
bool WireToModule(TextView text, std::string* bytes, size_t* badIndex) { return Narrow(text, bytes, badIndex); }
const char* ModuleCharset() { return "ISO 8859-1"; }
#endif

Text Ascii(std::string_view ascii) {
  Text text(ascii.size(), u'\0');
  // Through unsigned char, because a signed char of 0x80 or more would extend its sign into the
  // upper byte.
  for (size_t i = 0; i < ascii.size(); ++i) text[i] = char16_t(static_cast<unsigned char>(ascii[i]));
  return text;
}

std::string ToUtf8(TextView text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // D83D DE00, for example, gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Text FromUtf8(std::string_view utf8) {
  Text out;
  // Enough for any input: a sequence of up to three bytes makes one unit, and one of four bytes
  // makes two.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The number of bytes that follow the lead; 4 marks a byte that cannot lead, such as a stray
    // continuation byte.
    const size_t extra = lead < 0x80             ? 0
                         : (lead & 0xE0) == 0xC0 ? 1
                         : (lead & 0xF0) == 0xE0 ? 2
                         : (lead & 0xF8) == 0xF0 ? 3
                                                 : 4;
    char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    // A sequence cut off by the end of the input is refused here, before the loop could read past
    // it.
    bool good = extra < 4 && i + extra < utf8.size();
    for (size_t k = 1; good && k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) good = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (!good || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out.push_back(u'\uFFFD');
      // Only the one byte is skipped, so a good character right after a broken sequence survives:
      // E2 82 41 becomes two U+FFFD and then "A".
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
    i += 1 + extra;
  }
  return out;
}

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool IsIdentifierChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

// Refused in both builds so that a folder behaves the same on both.
bool IsDeviceName(TextView name) {
  // Only the part before the first dot counts, so "nul.txt" is refused like "NUL".
  const TextView stem = name.substr(0, name.find(u'.'));
  static const std::array<const char*, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (const char* device : kPlain) {
    if (EqualsNoCase(stem, Ascii(device))) return true;
  }
  // Exactly one digit must follow: "COM1" is a device name, "COM10" and "COM" are not.
  if (stem.size() == 4 && (EqualsNoCase(stem.substr(0, 3), u"COM") || EqualsNoCase(stem.substr(0, 3), u"LPT")) &&
      stem[3] >= u'0' && stem[3] <= u'9') {
    return true;
  }
  return false;
}

bool EqualsNoCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool IsSafeName(TextView name) {
  if (name.empty() || name.size() > 63) return false;
  for (const char16_t c : name) {
    if (!IsIdentifierChar(c)) return false;
  }
  return !IsDeviceName(name);
}

bool IsSafeFileSegment(TextView segment) {
  if (segment.empty() || segment.size() > 128) return false;
  // This also refuses "." and "..", so a segment cannot step to another folder; dots inside, as in
  // "a.b", are allowed.
  if (segment.front() == u'.' || segment.back() == u'.') return false;
  for (const char16_t c : segment) {
    if (!IsIdentifierChar(c) && c != u'.' && c != u'-') return false;
  }
  return !IsDeviceName(segment);
}

}  // namespace vc
