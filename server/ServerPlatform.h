#pragma once
// Where the two builds differ in registration: how the library carries its
// registry script and its type library, and how the type library is entered
// in the registry.
#include <windows.h>

#include <string_view>

#include "base/com/Utf16.h"

// The registry script: the REGISTRY 101 resource of the DLL on Windows, text
// compiled into the library on Linux.
HRESULT RobLoadRegistryScript(HMODULE module, std::string_view& script);

// The type library of the library file at modulePath: the TYPELIB 1 resource
// on Windows, RobKorvoModule.tlb beside the library on Linux. Registered with
// the file's folder as help folder; unregistered by the identity it declares.
HRESULT RobRegisterTypeLibrary(const Utf16String& modulePath);
HRESULT RobUnregisterTypeLibrary(const Utf16String& modulePath);
