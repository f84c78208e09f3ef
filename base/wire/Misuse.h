#pragma once
// What the wire reader and writer do when their caller breaks the rules: a
// format they cannot parse, or an argument that does not fit its conversion.
// Those are faults in our own code, never in the answer text, so they are not
// reported to the client. A debug build stops at once; a release build gets a
// failure return (and a marked text from the formatter) instead of undefined
// behaviour. Tests install a handler to observe the failure without stopping.
#include <atomic>
#include <cassert>

using WireMisuseHandler = void (*)(const char* what);

inline std::atomic<WireMisuseHandler> g_wireMisuseHandler{nullptr};

// Returns the previous handler; null restores the default.
inline WireMisuseHandler SetWireMisuseHandler(WireMisuseHandler handler) {
  return g_wireMisuseHandler.exchange(handler);
}

inline void WireMisuse(const char* what) {
  if (WireMisuseHandler handler = g_wireMisuseHandler.load()) {
    handler(what);
    return;
  }
  assert(!"wire format misuse" && what);
  (void)what;
}
