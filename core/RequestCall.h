#pragma once
// The skeleton every request operation follows. An operation supplies only
// what differs: its out pointers and presets, its checks, verb, resource,
// argument string and unpack step:
//
//   CRequestCall call(*this, kSource, pRip, __LINE__);
//   if (!call.Begin(pCC)) return call.Result();
//   *pCC = kNoChangeCount;
//   if (!call.RequireInit()) return call.Result();
//   return call.Send(OLESTR("Get"), OLESTR("ChangeCount"), OLESTR(""),
//                    [&](VARIANT* answer) { return UnpackChangeCount(answer, pCC); });
#include <windows.h>

#include <new>

#include "base/com/Bstr.h"
#include "base/com/CallType.h"
#include "base/com/Record.h"
#include "core/SymbolSearchBase.h"

class CRequestCall {
 public:
  CRequestCall(CRobSymbolSearch& helper, RobSource source, RobInParams* pRip, int line)
      : m_helper(helper), m_source(source), m_rip(pRip), m_line(line) {}
  CRequestCall(const CRequestCall&) = delete;
  CRequestCall& operator=(const CRequestCall&) = delete;

  // The callback identity, then the out pointers. False: Result() holds the failure.
  template <class... Outs>
  bool Begin(Outs*... outs) {
    if (!CheckCallback()) return false;
    const bool allValid = ((outs != nullptr) && ... && true);
    if (!allValid) {
      m_hr = Complete(m_helper.ReportError(E_POINTER, m_source, m_line, OLESTR("")));
      return false;
    }
    return true;
  }
  // Only the callback identity: for operations that check their out pointers
  // in their own order.
  bool CheckCallback();

  // The binding, with the source's not-initialised message or the operation's own.
  bool RequireInit() { return RequireInit(m_helper.NotInitializedMessage(m_source)); }
  bool RequireInit(const OLECHAR* message);

  // An in-parameter check failed: report and deliver to the caller's callback.
  template <class... Args>
  HRESULT Fail(HRESULT hr, int line, const OLECHAR* format, const Args&... args) {
    return m_hr = Complete(m_helper.ReportError(hr, m_source, line, format, args...));
  }
  // Delivers a failure already reported to the caller's callback.
  HRESULT Complete(HRESULT hr) { return m_helper.CompleteFailedRequest(m_rip, hr); }

  // Sends the request; for a synchronous call decodes the answer with unpack
  // (HRESULT unpack(VARIANT*)) and returns the controller's verdict.
  template <class Unpack>
  HRESULT Send(const OLECHAR* verb, const OLECHAR* resource, const Utf16String& args, Unpack&& unpack) {
    CBstr argsText;
    if (!argsText.Assign(args.data(), static_cast<UINT>(args.size()))) {
      return m_hr = Complete(m_helper.ReportError(E_OUTOFMEMORY, m_source, m_line, OLESTR("")));
    }
    return Send(verb, resource, argsText, static_cast<Unpack&&>(unpack));
  }
  // With an argument string the operation made itself, so that it reports
  // the failure of that allocation in its own words.
  template <class Unpack>
  HRESULT Send(const OLECHAR* verb, const OLECHAR* resource, const CBstr& args, Unpack&& unpack) {
    CRecord<RobOutParams> out;
    if (!Post(verb, resource, args, out)) return m_hr;
    if (IsAsync()) return m_hr = S_OK;
    if (out->result >= 0) {
      const HRESULT unpacked = unpack(&out->answer);
      if (FAILED(unpacked)) return m_hr = m_helper.AppendErrorTrace(unpacked, m_source, m_line);
    }
    return m_hr = m_helper.ReportAnswerError(out.Get(), m_source, m_line);
  }
  template <class Unpack>
  HRESULT Send(const OLECHAR* verb, const OLECHAR* resource, const OLECHAR* args, Unpack&& unpack) {
    return Send(verb, resource, Utf16String(args), static_cast<Unpack&&>(unpack));
  }

  // The request without the decode step; false when it could not be sent.
  bool Post(const OLECHAR* verb, const OLECHAR* resource, const CBstr& args, CRecord<RobOutParams>& out);

  bool IsAsync() const { return !IsSyncCall(m_rip); }
  RobInParams* InParams() const { return m_rip; }
  HRESULT Result() const { return m_hr; }

 private:
  CRobSymbolSearch& m_helper;
  RobSource m_source;
  RobInParams* m_rip;
  int m_line;
  HRESULT m_hr = S_OK;
};
