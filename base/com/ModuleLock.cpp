/*
 * Keeps the count in one static LONG that is touched only through interlocked calls.
 */
#include "base/com/ModuleLock.h"

namespace {
LONG volatile g_lockCount = 0;
}

void RobModuleLock() { InterlockedIncrement(&g_lockCount); }

void RobModuleUnlock() { InterlockedDecrement(&g_lockCount); }

LONG RobModuleLockCount() { return InterlockedCompareExchange(&g_lockCount, 0, 0); }
