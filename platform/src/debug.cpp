// Debug output goes to one place at a time: standard error, a test's sink,
// or nowhere (ROBCOM_DEBUG_OUTPUT=none). Texts are passed on whole and in
// order, never interleaved.
#include <robcom/debug.h>
#include <robcom_testing.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "utf.h"

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
RobComDebugSink g_sink = nullptr;
void* g_context = nullptr;

bool Silenced() {
  const char* setting = std::getenv("ROBCOM_DEBUG_OUTPUT");
  return setting != nullptr && std::strcmp(setting, "none") == 0;
}

void WriteStderr(const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (lpOutputString == nullptr) return;
  std::lock_guard<std::mutex> hold(Lock());
  if (g_sink != nullptr) {
    g_sink(lpOutputString, g_context);
  } else if (!Silenced()) {
    WriteStderr(robcom::Utf16ToUtf8(lpOutputString));
  }
}

void OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString == nullptr) return;
  // The ANSI code page is ISO 8859-1.
  std::u16string wide;
  for (const char* p = lpOutputString; *p != 0; ++p) wide.push_back(static_cast<unsigned char>(*p));
  OutputDebugStringW(wide.c_str());
}

void RobComSetDebugSink(RobComDebugSink sink, void* context) {
  std::lock_guard<std::mutex> hold(Lock());
  g_sink = sink;
  g_context = context;
}
