#pragma once
// CRobObjectBase: the last error text with its trace, guarded by errorLock.
// Every message that reaches the text goes through the Report helpers here.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "RobConnection.h"
#include "core/ReportSource.h"
#include "base/wire/Formatter.h"
#include "base/com/Utf16.h"


class CRobObjectBase {
 public:
  CRobObjectBase();
  CRobObjectBase(const CRobObjectBase&) = delete;
  CRobObjectBase& operator=(const CRobObjectBase&) = delete;

  // A new copy of the last error text (null when there is none).
  virtual HRESULT GetLastErrorInfo(BSTR* pErrorText);
  // Replaces the text by a copy of text (null clears it).
  virtual HRESULT SetLastErrorText(const OLECHAR* text, UINT length);

  // The message formatted, then ":" and the trace item. Returns hr, or
  // E_OUTOFMEMORY when the text could not be stored.
  template <class... Args>
  HRESULT ReportError(HRESULT hr, RobSource source, int line, const OLECHAR* format, const Args&... args) {
    Utf16String message;
    if (!FormatMessageText(message, format, args...)) return StoreReport(E_OUTOFMEMORY, nullptr, 0, source, line, true);
    return StoreReport(hr, message.data(), static_cast<UINT>(message.size()), source, line, true);
  }
  // A negative result: the answer text (or the no-errinfo text) and a trace
  // item become the last error text. Returns out->result.
  HRESULT ReportAnswerError(const RobOutParams* out, RobSource source, int line);
  // The outside object's own error text, when it has one, and a trace item.
  HRESULT ReportConnectionError(IUnknown* outside, HRESULT failed, RobSource source, int line);
  // One more trace item for a level that passes a failure on. Returns hr, or
  // E_OUTOFMEMORY when the text could not be extended.
  HRESULT AppendErrorTrace(HRESULT hr, RobSource source, int line);

  // The debug-output channel for failures that do not change a result.
  static void DebugTrace(const char* sourcePath, const OLECHAR* message);

 protected:
  ~CRobObjectBase();

  BSTR lastErrorText = nullptr;
  CRITICAL_SECTION errorLock;

 private:
  template <class... Args>
  static bool FormatMessageText(Utf16String& out, const OLECHAR* format, const Args&... args) {
    try {
      out = WireFormat(format, args...);
    } catch (const std::bad_alloc&) {
      return false;
    }
    // The message buffer holds 1024 characters with its terminator.
    if (out.size() > kMaxMessageLength) out.resize(kMaxMessageLength);
    return true;
  }
  HRESULT StoreReport(HRESULT hr, const OLECHAR* message, UINT length, RobSource source, int line, bool colon);

  static constexpr size_t kMaxMessageLength = 1023;
};
