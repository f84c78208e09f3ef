#pragma once
// Debug output: to standard error unless a sink is installed (see
// robcom_testing.h) or ROBCOM_DEBUG_OUTPUT=none.
#include <robcom/base.h>

EXTERN_C void OutputDebugStringW(LPCWSTR lpOutputString);
EXTERN_C void OutputDebugStringA(LPCSTR lpOutputString);
