#pragma once
// The RobInParams for removing a controller temporary file after a whole-module
// transfer: synchronous, no callback, and never a long wait.
#include <windows.h>

#include "RobConnection.h"
#include "RobKorvoModule.h"

inline RobInParams CleanupInParams(const RobInParams* caller) {
  RobInParams rip{};
  rip.riid = &IID__IRobCallback;
  rip.pCallback = nullptr;
  rip.callType = RobCallType_Sync;
  rip.timeOut = caller != nullptr && caller->timeOut < 2000 ? caller->timeOut : 2000;
  rip.userDef = 0;
  rip.reserved = caller != nullptr ? caller->reserved : 0;
  rip.cid = caller != nullptr ? caller->cid : 0;
  return rip;
}
