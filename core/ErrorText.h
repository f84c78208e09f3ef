#pragma once
// CLastErrorText: the helper's last error text, "message:trace item" where a
// trace item is "source[line]; ", guarded by a lock. Every message that
// reaches the text goes through the four Report functions here.
#include <windows.h>
#include <oleauto.h>

#include <new>

#include "RobConnection.h"
#include "base/com/Barrier.h"
#include "base/com/Bstr.h"
#include "base/com/Lock.h"
#include "base/com/Utf16.h"
#include "base/wire/Formatter.h"
#include "core/ReportSite.h"
#include "core/ReportSource.h"

class CLastErrorText {
 public:
  CLastErrorText() = default;
  CLastErrorText(const CLastErrorText&) = delete;
  CLastErrorText& operator=(const CLastErrorText&) = delete;

  // A new copy of the text (null when there is none).
  HRESULT Get(BSTR* pErrorText);
  // Replaces the text by a copy of text (null clears it).
  HRESULT Set(const OLECHAR* text, UINT length);

  // The message formatted, then ":" and the trace item. Returns hr, or
  // E_OUTOFMEMORY when the text could not be stored.
  template <class... Args>
  HRESULT Report(HRESULT hr, RobSource source, CMessage message, const Args&... args) noexcept {
    Utf16String text;
    if (!Format(text, message.format, args...)) return Store(E_OUTOFMEMORY, Utf16View(), source, message.line, true);
    return Store(hr, text, source, message.line, true);
  }
  // A message already written out (a fault carried up from a reader).
  HRESULT ReportText(HRESULT hr, RobSource source, Utf16View message, int line) noexcept {
    return Store(hr, Cut(message), source, line, true);
  }
  // A negative result: the answer text (or the no-errinfo text) and a trace
  // item become the text. Returns out->result.
  HRESULT ReportAnswer(const RobOutParams* out, RobSource source, CSite site = CSite()) noexcept;
  // The outside object's own error text, when it has one, and a trace item.
  HRESULT ReportConnection(IUnknown* outside, HRESULT failed, RobSource source, CSite site = CSite()) noexcept;
  // One more trace item for a level that passes a failure on. Returns hr, or
  // E_OUTOFMEMORY when the text could not be extended.
  HRESULT AppendTrace(HRESULT hr, RobSource source, CSite site = CSite()) noexcept;

  // The message buffer holds 1024 characters with its terminator.
  static constexpr size_t kMaxMessageLength = 1023;

 private:
  template <class... Args>
  static bool Format(Utf16String& out, const OLECHAR* format, const Args&... args) noexcept {
    return OutOfMemoryBarrier(
        [&] {
          out = WireFormat(format, args...);
          if (out.size() > kMaxMessageLength) out.resize(kMaxMessageLength);
          return true;
        },
        [] { return false; });
  }
  static Utf16View Cut(Utf16View message) { return message.substr(0, kMaxMessageLength); }
  HRESULT Store(HRESULT hr, Utf16View message, RobSource source, int line, bool colon) noexcept;

  CBstr m_text;
  CLock m_lock;
};
