#pragma once
// The helper's own RobInParams for a transfer it drives itself: always
// synchronous, so the helper decodes the answer, while progress
// notifications still reach the caller's callback with the caller's userDef
// (through the helper's CCallback and a registration token).
#include <windows.h>

#include "RobConnection.h"
#include "base/com/InParams.h"
#include "core/Callback.h"

class CTransferInParams {
 public:
  // caller may be null; its callback identity must already be checked.
  CTransferInParams(CCallback& callback, const RobInParams* caller)
      : m_registration(callback, caller),
        m_rip(InParams()
                  .Like(caller)
                  .Callback(caller != nullptr && caller->pCallback != nullptr ? &callback : nullptr)
                  .UserDef(m_registration.Token())) {}
  CTransferInParams(const CTransferInParams&) = delete;
  CTransferInParams& operator=(const CTransferInParams&) = delete;

  RobInParams* Get() { return &m_rip; }

 private:
  CNotifyRegistration m_registration;
  RobInParams m_rip;
};

// For removing a controller temporary file after a transfer: synchronous, no
// callback, and never a long wait.
inline RobInParams CleanupInParams(const RobInParams* caller) {
  const ULONG limit = InParams::kDefaultTimeOut;
  return InParams().Like(caller).TimeOut(caller != nullptr && caller->timeOut < limit ? caller->timeOut : limit);
}
