#pragma once
// The skeleton every unpack operation follows:
//
//   CUnpackCall call(*this, kSource, __LINE__);
//   if (!call.Begin(pCC)) return call.Result();
//   *pCC = kNoChangeCount;
//   if (!call.RequireInit()) return call.Result();
//   CAnswerText text;
//   if (!call.Text(pAnswer, OLESTR("Bad VARIANT"), text)) return call.Result();
//   ... read text, on a fault: return call.Fail(E_FAIL, __LINE__, OLESTR("..."));
//
// An unpack operation never calls a callback.
#include <windows.h>

#include "core/AnswerText.h"
#include "core/SymbolSearchBase.h"


class CUnpackCall {
 public:
  CUnpackCall(CRobSymbolSearch& helper, RobSource source, int line)
      : m_helper(helper), m_source(source), m_line(line) {}
  CUnpackCall(const CUnpackCall&) = delete;
  CUnpackCall& operator=(const CUnpackCall&) = delete;

  template <class... Outs>
  bool Begin(Outs*... outs) {
    const bool allValid = ((outs != nullptr) && ... && true);
    if (!allValid) m_hr = m_helper.ReportError(E_POINTER, m_source, m_line, OLESTR(""));
    return allValid;
  }
  bool RequireInit(const OLECHAR* message = OLESTR("Helper used before Initialized")) {
    if (m_helper.initialized) return true;
    m_hr = m_helper.ReportError(E_ABORT, m_source, m_line, OLESTR("%s"), message);
    return false;
  }
  // The answer must be a BSTR VARIANT with a text; otherwise E_FAIL with message.
  bool Text(const VARIANT* answer, const OLECHAR* message, CAnswerText& text) {
    if (answer == nullptr || V_VT(answer) != VT_BSTR || V_BSTR(answer) == nullptr) {
      m_hr = m_helper.ReportError(E_FAIL, m_source, m_line, OLESTR("%s"), message);
      return false;
    }
    text.begin = V_BSTR(answer);
    text.end = text.begin + SysStringLen(V_BSTR(answer));
    return true;
  }
  template <class... Args>
  HRESULT Fail(HRESULT hr, int line, const OLECHAR* format, const Args&... args) {
    return m_hr = m_helper.ReportError(hr, m_source, line, format, args...);
  }
  HRESULT Result() const { return m_hr; }

 private:
  CRobSymbolSearch& m_helper;
  RobSource m_source;
  int m_line;
  HRESULT m_hr = S_OK;
};
