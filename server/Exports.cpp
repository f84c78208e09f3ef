// The server entry points.
#include <windows.h>

#include "base/com/ModuleLock.h"
#include "server/ObjectMap.h"
#include "server/Registration.h"

#if defined(_WIN32)
#define ROB_EXPORT
#else
#define ROB_EXPORT __attribute__((visibility("default")))
#endif

namespace {

#if defined(_WIN32)
HMODULE g_module = nullptr;
#endif

// The library file that holds this code, for the registry's InprocServer32.
HMODULE ThisModule() {
#if defined(_WIN32)
  return g_module;
#else
  // The address of this static lies inside the library, so the lookup by address finds the library
  // and not the executable that loaded it. The flag for an unchanged count means no reference is
  // taken, so nothing has to be freed.
  static char anchor;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&anchor), &module);
  return module;
#endif
}

}  // namespace

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Stored at load time because registration needs the handle later to find the library's path
    // and resources.
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}
#endif

extern "C" ROB_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return RobGetClassFactory(rclsid, riid, ppv);
}

extern "C" ROB_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() { return RobModuleLockCount() == 0 ? S_OK : S_FALSE; }

extern "C" ROB_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer() { return RobRegisterServer(ThisModule()); }

extern "C" ROB_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer() { return RobUnregisterServer(ThisModule()); }
