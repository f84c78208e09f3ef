// The server entry points.
#include <windows.h>

#include "core/ModuleLock.h"
#include "server/ObjectMap.h"

#if defined(_WIN32)
#define ROB_EXPORT
#else
#define ROB_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ROB_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return RobGetClassFactory(rclsid, riid, ppv);
}

extern "C" ROB_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return RobModuleLockCount() == 0 ? S_OK : S_FALSE;
}
