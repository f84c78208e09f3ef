#pragma once
// Callers may pass any 32-bit call type, not only the two the enumeration
// names; anything but Sync is asynchronous. The field is read as the integer
// it is, since loading an unnamed value as the enumeration is undefined.
#include <windows.h>

#include <cstring>

#include "RobKorvoModule.h"

inline bool IsSyncCall(const RobInParams* pRip) {
  if (pRip == nullptr) return true;
  LONG callType = 0;
  static_assert(sizeof(callType) == sizeof(pRip->callType), "RobCallType is 32 bits");
  std::memcpy(&callType, &pRip->callType, sizeof(callType));
  return callType == RobCallType_Sync;
}
