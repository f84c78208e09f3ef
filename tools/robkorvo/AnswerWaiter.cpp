/*
 * Hands an asynchronous answer over to the client thread: OnAnswer stores a copy under the lock
 * and raises a flag that Wait watches. The accessors take no lock, so read them only after Wait
 * has returned true. Nothing lowers the flag, so a waiter used for a second request would return
 * from Wait at once.
 */
#include "tools/robkorvo/AnswerWaiter.h"

#include <oleauto.h>

#include <chrono>
#include "base/com/InParams.h"

// VariantClear, in OnAnswer and in the destructor, needs an initialized VARIANT even if no answer
// ever comes.
CAnswerWaiter::CAnswerWaiter() { VariantInit(&m_answer); }

CAnswerWaiter::~CAnswerWaiter() { VariantClear(&m_answer); }

HRESULT STDMETHODCALLTYPE CAnswerWaiter::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID__IRobCallback)) {
    *ppv = static_cast<_IRobCallback*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CAnswerWaiter::OnAnswer(RobOutParams* pRop) {
  std::lock_guard<std::mutex> hold(m_lock);
  ++m_answers;
  if (pRop != nullptr) {
    m_result = pRop->result;
    m_userDef = pRop->userDef;
    VariantClear(&m_answer);
    // The copy keeps the answer usable after the callback returns. If it fails, the result becomes
    // E_OUTOFMEMORY in place of the controller's.
    if (FAILED(VariantCopy(&m_answer, &pRop->answer))) m_result = E_OUTOFMEMORY;
  }
  m_done = true;
  m_arrived.notify_all();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CAnswerWaiter::OnNotify(ULONG value1, ULONG value2, ULONG userDef) {
  // Runs without the lock, so a slow progress function does not hold up Wait or OnAnswer.
  if (m_progress) m_progress(value1, value2);
  return S_OK;
}

RobInParams CAnswerWaiter::InParams(RobCallType callType, ULONG userDef) {
  return ::InParams().Callback(this).CallType(callType).TimeOut(30000).UserDef(userDef);
}

bool CAnswerWaiter::Wait(DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(m_lock);
  // The condition covers an answer that came before the wait began, and it ignores spurious
  // wake-ups.
  return m_arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}
