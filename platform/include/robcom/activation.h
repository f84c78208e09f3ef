#pragma once
// Apartments and activation. A class object registered in the process with
// CoRegisterClassObject comes first; otherwise the class's InprocServer32
// entry under HKEY_CLASSES_ROOT\CLSID\{clsid} names a shared library that is
// loaded once and asked with its DllGetClassObject.
//
// Apartments are counted, not emulated: every object is called directly on
// the caller's thread, as in the multi-threaded apartment.
#include <robcom/unknown.h>

ROBCOM_API_BEGIN

typedef enum tagCOINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

typedef enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10
} CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

typedef enum tagREGCLS {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
  REGCLS_SUSPENDED = 4,
  REGCLS_SURROGATE = 8
} REGCLS;

typedef struct _COSERVERINFO {
  DWORD dwReserved1;
  LPWSTR pwszName;
  struct _COAUTHINFO* pAuthInfo;
  DWORD dwReserved2;
} COSERVERINFO;

// S_OK for the first call on a thread, S_FALSE for the next ones,
// RPC_E_CHANGED_MODE when the thread is already in the other model.
EXTERN_C HRESULT CoInitialize(LPVOID pvReserved);
EXTERN_C HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
EXTERN_C void CoUninitialize(void);

// The calls below need an initialised thread, or any thread of the process
// in the multi-threaded model (CO_E_NOTINITIALIZED otherwise).
EXTERN_C HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                       LPDWORD lpdwRegister);
EXTERN_C HRESULT CoRevokeClassObject(DWORD dwRegister);
EXTERN_C HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                                  LPVOID* ppv);
EXTERN_C HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// What an in-process server exports.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)(void);
EXTERN_C HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
EXTERN_C HRESULT STDAPICALLTYPE DllCanUnloadNow(void);

ROBCOM_API_END
