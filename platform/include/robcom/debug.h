#pragma once
// Debug output: to a sink when one is installed (see robcom_testing.h), else
// to standard error when ROBCOM_DEBUG_OUTPUT=stderr, else nowhere.
#include <robcom/base.h>

ROBCOM_API_BEGIN

EXTERN_C void OutputDebugStringW(LPCWSTR lpOutputString);
EXTERN_C void OutputDebugStringA(LPCSTR lpOutputString);

ROBCOM_API_END
