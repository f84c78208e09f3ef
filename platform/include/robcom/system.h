#pragma once
// Process services: the last error, modules, threads, the environment and the
// temporary folder. File names are UTF-8 on Linux; these functions convert.
#include <robcom/base.h>

ROBCOM_API_BEGIN

EXTERN_C DWORD GetLastError(void);
EXTERN_C void SetLastError(DWORD dwErrCode);

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x1
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4

// The shared library that holds an address: with FLAG_FROM_ADDRESS,
// lpModuleName is any address inside it (a function or a static of the
// library). The handle is only ever a key for GetModuleFileNameW.
EXTERN_C BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// hModule null: the executable. The path is truncated to nSize - 1 characters
// (then the result is nSize and the error ERROR_INSUFFICIENT_BUFFER).
EXTERN_C DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
// No thread notifications reach a shared library here, so there is nothing to turn off.
EXTERN_C BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

EXTERN_C DWORD GetCurrentThreadId(void);
EXTERN_C DWORD GetCurrentProcessId(void);
EXTERN_C void Sleep(DWORD dwMilliseconds);

// The length without the terminator when it fits, else the size needed with
// it; 0 and ERROR_ENVVAR_NOT_FOUND when the variable is not set.
EXTERN_C DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
// lpValue null removes the variable.
EXTERN_C BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
// TMP, TEMP or TMPDIR, else /tmp; always with a trailing '/'. Same size rules
// as GetEnvironmentVariableW.
EXTERN_C DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);

ROBCOM_API_END
