#pragma once
// CStatus: what an argument writer or an answer reader says of its work.
// Success, or a fault: the HRESULT and the message the last error text will
// carry, with the line it was found on. Readers and writers know nothing of
// COM or of the error text; the operation's runner reports the fault.
//
//   if (WireScan(answer, WIRE_SCAN_FORMAT("%ld,%ld"), &line, &col) != 2)
//     return Fault(E_FAIL, OLESTR("UnpackSearchText. Invalid data %s"), UpToNull(answer));
//   return Ok();
#include <windows.h>

#include "base/com/Bstr.h"
#include "base/com/Utf16.h"
#include "base/wire/Formatter.h"
#include "core/ReportSite.h"

class CStatus {
 public:
  CStatus() = default;

  bool IsOk() const { return !m_failed; }
  explicit operator bool() const { return IsOk(); }
  HRESULT Hr() const { return m_hr; }
  Utf16View Message() const { return m_message; }
  int Line() const { return m_line; }
  // The failure is in the last error text already (a step that reached the
  // connection reported it with the connection's own text).
  bool IsReported() const { return m_reported; }

  static CStatus Failed(HRESULT hr, Utf16String message, int line) {
    CStatus s;
    s.m_failed = true;
    s.m_hr = hr;
    s.m_message = static_cast<Utf16String&&>(message);
    s.m_line = line;
    return s;
  }
  static CStatus Reported(HRESULT hr) {
    CStatus s;
    s.m_failed = true;
    s.m_reported = true;
    s.m_hr = hr;
    return s;
  }

 private:
  bool m_failed = false;
  bool m_reported = false;
  HRESULT m_hr = S_OK;
  Utf16String m_message;
  int m_line = 0;
};

inline CStatus Ok() { return CStatus(); }

// May throw std::bad_alloc; the operation's barrier turns that into E_OUTOFMEMORY.
template <class... Args>
CStatus Fault(HRESULT hr, CMessage message, const Args&... args) {
  return CStatus::Failed(hr, WireFormat(message.format, args...), message.line);
}

// A text of the answer copied into a new BSTR for the caller.
inline CStatus CopyOut(Utf16View text, CBstr& out, CMessage message = CMessage(OLESTR(""))) {
  if (!out.Assign(text.data(), static_cast<UINT>(text.size()))) {
    return CStatus::Failed(E_OUTOFMEMORY, Utf16String(), message.line);
  }
  return Ok();
}
