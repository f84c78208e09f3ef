/*
 * Hands an answer from the connection's thread to the one that waits: OnAnswer stores it and sets
 * m_done under the lock, and Wait sleeps on that flag. The accessors take no lock, so read them
 * after Wait has returned true.
 */
#include "tools/client/AnswerWaiter.h"

#include <oleauto.h>

#include <chrono>

#include "base/com/Barrier.h"
#include "base/com/InParams.h"
#include "base/com/QueryTable.h"

HRESULT STDMETHODCALLTYPE CAnswerWaiter::QueryInterface(REFIID riid, void** ppv) {
  return QueryFrom(riid, ppv, {{IID__IRobCallback, this}});
}

HRESULT STDMETHODCALLTYPE CAnswerWaiter::OnAnswer(RobOutParams* pRop) {
  std::lock_guard<std::mutex> hold(m_lock);
  ++m_answers;
  if (pRop != nullptr) {
    m_result = pRop->result;
    m_userDef = pRop->userDef;
    // A failed copy overrides the result, so success is not reported without its answer.
    if (FAILED(m_answer.CopyFrom(&pRop->answer))) m_result = E_OUTOFMEMORY;
  }
  m_done = true;
  m_arrived.notify_all();
  return S_OK;
}

// The progress drawn may need memory; a notification that cannot be shown
// is left out, and the answer still comes.
HRESULT STDMETHODCALLTYPE CAnswerWaiter::OnNotify(ULONG value1, ULONG value2, ULONG) {
  return OutOfMemoryBarrier([&]() -> HRESULT {
    if (m_progress) m_progress(value1, value2);
    return S_OK;
  });
}

RobInParams CAnswerWaiter::InParams(RobCallType callType, ULONG userDef) {
  return ::InParams().Callback(this).CallType(callType).TimeOut(30000).UserDef(userDef);
}

bool CAnswerWaiter::Wait(DWORD timeoutMs) {
  std::unique_lock<std::mutex> hold(m_lock);
  // The predicate returns at once when the answer came first, and ignores spurious wake-ups.
  return m_arrived.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_done; });
}
