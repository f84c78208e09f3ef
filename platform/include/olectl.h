/*
 * Declares, with C linkage, the functions that register and unregister a server.
 */
#pragma once
// Self-registration of servers.
#include <ole2.h>

ROBCOM_API_BEGIN

EXTERN_C HRESULT STDAPICALLTYPE DllRegisterServer(void);
EXTERN_C HRESULT STDAPICALLTYPE DllUnregisterServer(void);

ROBCOM_API_END
