#pragma once
// Self-registration of servers.
#include <ole2.h>

EXTERN_C HRESULT STDAPICALLTYPE DllRegisterServer(void);
EXTERN_C HRESULT STDAPICALLTYPE DllUnregisterServer(void);
