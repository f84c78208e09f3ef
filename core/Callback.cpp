#include "core/Callback.h"

#include <new>

CCallback::CCallback() { InitializeCriticalSection(&m_lock); }

CCallback::~CCallback() { DeleteCriticalSection(&m_lock); }

HRESULT STDMETHODCALLTYPE CCallback::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID__IRobCallback)) {
    *ppv = static_cast<_IRobCallback*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CCallback::OnNotify(ULONG value1, ULONG value2, ULONG token) {
  IUnknown* target = nullptr;
  ULONG userDef = 0;
  EnterCriticalSection(&m_lock);
  const auto found = m_callers.find(token);
  if (found != m_callers.end() && found->second->pCallback != nullptr) {
    target = found->second->pCallback;
    userDef = found->second->userDef;
  }
  LeaveCriticalSection(&m_lock);
  // The caller's record is registered only when its riid names _IRobCallback.
  if (target == nullptr) return S_OK;
  return static_cast<_IRobCallback*>(target)->OnNotify(value1, value2, userDef);
}

ULONG CCallback::Register(const RobInParams* caller) {
  if (caller == nullptr || caller->pCallback == nullptr) return 0;
  ULONG token = 0;
  EnterCriticalSection(&m_lock);
  try {
    do {
      token = ++m_next;
    } while (token == 0 || m_callers.count(token) != 0);
    m_callers.emplace(token, caller);
  } catch (const std::bad_alloc&) {
    token = 0;  // the transfer still runs, only without progress forwarding
  }
  LeaveCriticalSection(&m_lock);
  return token;
}

void CCallback::Unregister(ULONG token) {
  if (token == 0) return;
  EnterCriticalSection(&m_lock);
  m_callers.erase(token);
  LeaveCriticalSection(&m_lock);
}
