/*
 * Tells whether a stream is a terminal, and rewrites UTF-8 text so that control characters show as
 * escapes. The two are independent: a caller asks the first to decide whether to apply the second.
 */
#include "tools/robkorvo/Terminal.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

namespace {

void AppendHex(std::string& out, unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(kDigits[(value >> 4) & 0xF]);
  out.push_back(kDigits[value & 0xF]);
}

}  // namespace

std::string EscapeControls(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // A lone carriage return is escaped, since it would let later text overwrite the line.
    const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n');
    // ESC becomes \x1B; the pair C2 9B becomes \x9B.
    if ((c < 0x20 && c != '\t' && !lineEnd) || c == 0x7F) {
      AppendHex(out, c);
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // U+0080..U+009F: the C1 controls, two bytes in UTF-8.
      AppendHex(out, static_cast<unsigned char>(utf8[++i]));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}
