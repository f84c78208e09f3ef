#pragma once
// The callback of the out-of-memory sweeps: receives answers on any thread
// with the sweep paused for itself, so that recording never fails, and keeps
// the last answer for an unpack. Lives as long as the test that owns it, so
// it does not count references.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "base/com/Variant.h"
#include "RobConnection.h"
#include "base/com/InParams.h"
#include "base/com/QueryTable.h"
#include "connection/scripted/ScriptedController.h"
#include "tests/support/FailingAllocations.h"

class SweepCallback : public _IRobCallback {
 public:
  SweepCallback() = default;
  SweepCallback(const SweepCallback&) = delete;
  SweepCallback& operator=(const SweepCallback&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return QueryFrom(riid, ppv, {{IID__IRobCallback, static_cast<_IRobCallback*>(this)}});
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnAnswer(RobOutParams* pRop) override {
    failing_allocations::Pause bookkeeping;
    ++answers;
    result = pRop->result;
    m_answer.CopyFrom(&pRop->answer);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnNotify(ULONG, ULONG, ULONG) override { return S_OK; }

  void Reset() {
    answers = 0;
    result = S_OK;
    m_answer.Clear();
  }
  VARIANT* Answer() { return m_answer.Get(); }
  RobInParams InParams(RobCallType callType) {
    return ::InParams().Callback(this).CallType(callType).TimeOut(5000).UserDef(3);
  }

  int answers = 0;
  HRESULT result = S_OK;

 private:
  CVariant m_answer;
};

// One run of a swept operation: its request and, for an asynchronous call,
// the wait for the answer and its unpack. *stage names the step the outcome
// comes from.
template <class Request, class Unpack>
HRESULT RunSwept(ScriptedController& ctl, SweepCallback& callback, bool async, Request&& request, Unpack&& unpack,
                 std::string* stage) {
  RobInParams rip = callback.InParams(async ? RobCallType_Async : RobCallType_Sync);
  const HRESULT hr = request(&rip);
  *stage = "request";
  if (!async || FAILED(hr)) return hr;
  ctl.WaitIdle();
  if (callback.answers != 1 || FAILED(callback.result)) {
    *stage = "delivery";
    return callback.answers == 1 ? callback.result : E_UNEXPECTED;
  }
  *stage = "unpack";
  return unpack(callback.Answer());
}
