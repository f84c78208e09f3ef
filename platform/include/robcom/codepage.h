#pragma once
// Code-page conversion. The ANSI code page (CP_ACP, CP_THREAD_ACP, CP_OEMCP)
// is ISO 8859-1 here: bytes 0x00..0xFF are U+0000..U+00FF and back, so every
// byte string round-trips; characters above U+00FF become the default
// character, '?'. CP_UTF8 is UTF-8. Lengths of -1 take the NUL-terminated
// string with its terminator. A zero output size asks for the size needed.
#include <robcom/base.h>

ROBCOM_API_BEGIN

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x01
#define MB_ERR_INVALID_CHARS 0x08
#define WC_NO_BEST_FIT_CHARS 0x400
#define WC_ERR_INVALID_CHARS 0x80

#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007F
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004

// 0 on failure, with GetLastError() telling why (ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_PARAMETER, ERROR_NO_UNICODE_TRANSLATION).
EXTERN_C int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                 LPWSTR lpWideCharStr, int cchWideChar);
EXTERN_C int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                 LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);
EXTERN_C UINT GetACP(void);
// en-US.
EXTERN_C LCID GetUserDefaultLCID(void);
EXTERN_C LCID GetSystemDefaultLCID(void);
EXTERN_C LCID GetThreadLocale(void);

ROBCOM_API_END
