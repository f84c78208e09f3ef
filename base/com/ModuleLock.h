#pragma once
// The server module's lock count: one for each live helper object, each live
// enumerator and each LockServer(TRUE) not yet undone. DllCanUnloadNow reads it.
#include <windows.h>

void RobModuleLock();
void RobModuleUnlock();
LONG RobModuleLockCount();

// Holds one module lock for the lifetime of the object that embeds it.
class CRobModuleLockHold {
 public:
  CRobModuleLockHold() { RobModuleLock(); }
  ~CRobModuleLockHold() { RobModuleUnlock(); }
  CRobModuleLockHold(const CRobModuleLockHold&) { RobModuleLock(); }
  CRobModuleLockHold& operator=(const CRobModuleLockHold&) = default;
};
