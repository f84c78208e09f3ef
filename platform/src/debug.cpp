// Debug output goes to one place at a time: a test's sink, standard error
// when ROBCOM_DEBUG_OUTPUT=stderr asks for it, or nowhere. Nowhere is the
// default, as on Windows without a debugger: a program's users never see a
// component's debug traces among its own output. Texts are passed on whole
// and in order, never interleaved.
#include <robcom/debug.h>
#include <robcom_testing.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "utf.h"

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
RobComDebugSink g_sink = nullptr;
void* g_context = nullptr;

bool ToStderr() {
  const char* setting = std::getenv("ROBCOM_DEBUG_OUTPUT");
  return setting != nullptr && std::strcmp(setting, "stderr") == 0;
}

void WriteAll(const char* p, std::size_t left) {
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Converted in pieces through a fixed buffer: a debug line still comes out
// when memory has run out, which is when it matters most.
void WriteStderr(LPCWSTR text) {
  char piece[512];
  std::size_t used = 0;
  robcom::EncodeUtf8(text, robcom::TerminatedLength(text), [&](char c) {
    if (used == sizeof piece) {
      WriteAll(piece, used);
      used = 0;
    }
    piece[used++] = c;
  });
  WriteAll(piece, used);
}

}  // namespace

void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (lpOutputString == nullptr) return;
  std::lock_guard<std::mutex> hold(Lock());
  if (g_sink != nullptr) {
    g_sink(lpOutputString, g_context);
  } else if (ToStderr()) {
    WriteStderr(lpOutputString);
  }
}

void OutputDebugStringA(LPCSTR lpOutputString) {
  if (lpOutputString == nullptr) return;
  // The ANSI code page is ISO 8859-1. A text too long for the stack is
  // copied into the heap; without memory for that it is dropped, as
  // debug output may be.
  const std::size_t length = std::strlen(lpOutputString);
  WCHAR small[512];
  std::unique_ptr<WCHAR[]> large;
  WCHAR* wide = small;
  if (length >= sizeof small / sizeof small[0]) {
    large.reset(new (std::nothrow) WCHAR[length + 1]);
    if (!large) return;
    wide = large.get();
  }
  for (std::size_t i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(lpOutputString[i]);
  wide[length] = 0;
  OutputDebugStringW(wide);
}

void RobComSetDebugSink(RobComDebugSink sink, void* context) {
  std::lock_guard<std::mutex> hold(Lock());
  g_sink = sink;
  g_context = context;
}
