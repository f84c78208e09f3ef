#pragma once
// The helper's own RobInParams for a transfer it drives itself: always
// synchronous, so the helper decodes the answer, while progress
// notifications still reach the caller's callback with the caller's userDef
// (through the helper's CCallback and a registration token).
#include <windows.h>

#include "RobConnection.h"
#include "core/Callback.h"

class CTransferInParams {
 public:
  static constexpr ULONG kDefaultTimeOut = 2000;

  // caller may be null; its callback identity must already be checked.
  CTransferInParams(CCallback& callback, const RobInParams* caller) : m_registration(callback, caller) {
    m_rip.riid = &IID__IRobCallback;
    m_rip.pCallback =
        caller != nullptr && caller->pCallback != nullptr ? static_cast<_IRobCallback*>(&callback) : nullptr;
    m_rip.callType = RobCallType_Sync;
    m_rip.timeOut = caller != nullptr ? caller->timeOut : kDefaultTimeOut;
    m_rip.userDef = m_registration.Token();
    m_rip.reserved = caller != nullptr ? caller->reserved : 0;
    m_rip.cid = caller != nullptr ? caller->cid : 0;
  }
  CTransferInParams(const CTransferInParams&) = delete;
  CTransferInParams& operator=(const CTransferInParams&) = delete;

  RobInParams* Get() { return &m_rip; }

 private:
  CNotifyRegistration m_registration;
  RobInParams m_rip{};
};
