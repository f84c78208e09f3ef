#include "core/Callback.h"

#include <new>

#include "base/com/Barrier.h"
#include "base/com/QueryTable.h"

HRESULT STDMETHODCALLTYPE CCallback::QueryInterface(REFIID riid, void** ppv) {
  return QueryFrom(riid, ppv, {{IID__IRobCallback, static_cast<_IRobCallback*>(this)}});
}

HRESULT STDMETHODCALLTYPE CCallback::OnNotify(ULONG value1, ULONG value2, ULONG token) {
  IUnknown* target = nullptr;
  ULONG userDef = 0;
  {
    CLockHold hold(m_lock);
    const auto found = m_callers.find(token);
    if (found != m_callers.end() && found->second->pCallback != nullptr) {
      target = found->second->pCallback;
      userDef = found->second->userDef;
    }
  }
  // The caller's record is registered only when its riid names _IRobCallback.
  if (target == nullptr) return S_OK;
  // The lock is already released here, so a slow callback does not hold up Register or Unregister
  // on other threads.
  return static_cast<_IRobCallback*>(target)->OnNotify(value1, value2, userDef);
}

ULONG CCallback::Register(const RobInParams* caller) {
  if (caller == nullptr || caller->pCallback == nullptr) return 0;
  CLockHold hold(m_lock);
  return OutOfMemoryBarrier(
      [&] {
        ULONG token = 0;
        do {
          token = ++m_next;
        } while (token == 0 || m_callers.count(token) != 0);
        m_callers.emplace(token, caller);
        return token;
      },
      // The transfer still runs, only without progress forwarding.
      [] { return ULONG(0); });
}

void CCallback::Unregister(ULONG token) {
  if (token == 0) return;
  CLockHold hold(m_lock);
  m_callers.erase(token);
}
