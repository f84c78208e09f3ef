#pragma once
// CCallback: the _IRobCallback that the helper puts into its own RobInParams
// for transfers it drives itself. It lives exactly as long as its helper, so
// it does not count references.
//
// The helper's RobInParams carries a 32-bit userDef, too small for the address
// of the caller's record in a 64-bit process. So the helper registers the
// caller's record here for the length of the transfer and sends a token; a
// notification with that token reaches the caller's callback with the caller's
// own userDef.
#include <windows.h>

#include <map>

#include "RobConnection.h"
#include "base/com/Lock.h"

class CCallback : public _IRobCallback {
 public:
  CCallback() = default;
  ~CCallback() = default;
  CCallback(const CCallback&) = delete;
  CCallback& operator=(const CCallback&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnAnswer(RobOutParams* pRop) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnNotify(ULONG value1, ULONG value2, ULONG token) override;

  // A token for the caller's record, 0 when there is nothing to forward to.
  ULONG Register(const RobInParams* caller);
  void Unregister(ULONG token);

 private:
  CLock m_lock;
  std::map<ULONG, const RobInParams*> m_callers;
  ULONG m_next = 0;
};

// Holds a registration for one transfer.
class CNotifyRegistration {
 public:
  CNotifyRegistration(CCallback& callback, const RobInParams* caller)
      : m_callback(callback), m_token(callback.Register(caller)) {}
  ~CNotifyRegistration() { m_callback.Unregister(m_token); }
  CNotifyRegistration(const CNotifyRegistration&) = delete;
  CNotifyRegistration& operator=(const CNotifyRegistration&) = delete;
  ULONG Token() const { return m_token; }

 private:
  CCallback& m_callback;
  ULONG m_token;
};
