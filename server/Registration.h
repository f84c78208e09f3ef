#pragma once
// DllRegisterServer and DllUnregisterServer: the registry script of every
// object-map entry, in map order, then the type library.
#include <windows.h>

HRESULT RobRegisterServer(HMODULE module);
HRESULT RobUnregisterServer(HMODULE module);
