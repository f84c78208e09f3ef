#pragma once
// A caller's _IRobCallback that records what reaches it, from any thread.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "RobConnection.h"
#include "tests/support/TestText.h"
#include "base/com/InParams.h"

class RecordingCallback : public _IRobCallback {
 public:
  struct Answer {
    HRESULT result;
    ULONG userDef;
    VARTYPE vt;
    std::string text;  // the BSTR's text with its trace lines masked
    CBstr raw;         // a copy of the BSTR itself
  };
  struct Notification {
    ULONG value1, value2, userDef;
  };

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID__IRobCallback)) {
      *ppv = static_cast<_IRobCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE OnAnswer(RobOutParams* pRop) override {
    Answer a{pRop->result, pRop->userDef, V_VT(&pRop->answer), "", CBstr()};
    if (V_VT(&pRop->answer) == VT_BSTR) {
      a.text = MaskLines(Narrow(V_BSTR(&pRop->answer)));
      a.raw.Assign(V_BSTR(&pRop->answer));
    }
    std::lock_guard<std::mutex> hold(m_mutex);
    m_answers.push_back(std::move(a));
    m_changed.notify_all();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnNotify(ULONG value1, ULONG value2, ULONG userDef) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_notifications.push_back({value1, value2, userDef});
    return S_OK;
  }

  // Waits (at most a few seconds, so a lost answer fails instead of hanging).
  bool WaitForAnswers(size_t count) {
    std::unique_lock<std::mutex> hold(m_mutex);
    return m_changed.wait_for(hold, std::chrono::seconds(10), [&] { return m_answers.size() >= count; });
  }
  std::vector<Answer>& Answers() { return m_answers; }
  std::vector<Notification> Notifications() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_notifications;
  }

  // A RobInParams naming this callback.
  RobInParams InParams(RobCallType callType, ULONG userDef) {
    return ::InParams().Callback(this).CallType(callType).TimeOut(5000).UserDef(userDef);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Answer> m_answers;
  std::vector<Notification> m_notifications;
};
