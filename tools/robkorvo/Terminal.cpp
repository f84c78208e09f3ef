/*
 * Asks the platform whether a stream is a terminal and how wide it is, and makes UTF-8 text fit to
 * show there in one pass over its bytes.
 */
#include "tools/robkorvo/Terminal.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

int TerminalColumns(std::FILE* stream) {
  constexpr int kUsual = 80;
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (!GetConsoleScreenBufferInfo(handle, &info)) return kUsual;
  // Both edges are inclusive: a window over columns 0 to 119 is 120 wide.
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
#else
  struct winsize size {};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return kUsual;
  const int columns = size.ws_col;
#endif
  return columns > 0 ? columns : kUsual;
}

namespace {

// Two digits hold one byte, so value must be below 256: 0x1B gives \x1B.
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
    // A carriage return that ends the string is escaped, so CTextOutput::Write holds it back until
    // the next page.
    const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n');
    if ((c < 0x20 && c != '\t' && !lineEnd) || c == 0x7F) {
      AppendHex(out, c);
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
      // U+0080..U+009F: the C1 controls, two bytes in UTF-8.
      AppendHex(out, static_cast<unsigned char>(utf8[++i]));
    } else {
      // A backslash passes unchanged, so escaped output cannot be reliably turned back.
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}
