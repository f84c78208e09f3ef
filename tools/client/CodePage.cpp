/*
 * Measures and converts UTF-16 text for the ANSI code page, reporting characters it cannot
 * represent; AnsiSize sizes the buffer that AnsiConvert fills.
 */
#include "tools/client/CodePage.h"

namespace {

// ISO 8859-1's number among the Windows code pages.
constexpr UINT kLatin1CodePage = 28591;

}  // namespace

int AnsiSize(const OLECHAR* text, int length, bool* lossy) {
  BOOL used = FALSE;
  // With no output buffer the call just returns the size needed.
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0, nullptr, &used);
  *lossy = used != FALSE;
  return size;
}

int AnsiConvert(const OLECHAR* text, int length, char* out, int size, bool* lossy) {
  BOOL used = FALSE;
  const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, out, size, nullptr, &used);
  *lossy = used != FALSE;
  return written;
}

bool AnsiIsSingleByte() {
#ifdef _WIN32
  CPINFO info;
  // Double-byte pages such as 932 report a MaxCharSize of 2 and give false.
  return GetCPInfo(CP_ACP, &info) != FALSE && info.MaxCharSize == 1;
#else
  return true;  // the Linux layer's ANSI code page is ISO 8859-1
#endif
}

std::string AnsiCodePageName() {
  const UINT page = GetACP();
  return page == kLatin1CodePage ? "ISO 8859-1" : "code page " + std::to_string(page);
}
