#pragma once
// Debug output: to standard error unless a sink is installed (see
// robcom_testing.h) or ROBCOM_DEBUG_OUTPUT=none.
#include <robcom/base.h>

ROBCOM_API_BEGIN

EXTERN_C void OutputDebugStringW(LPCWSTR lpOutputString);
EXTERN_C void OutputDebugStringA(LPCSTR lpOutputString);

ROBCOM_API_END
