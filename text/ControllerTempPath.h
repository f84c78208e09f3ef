#pragma once
// A new name for a temporary file on the controller: "(TEMP$)/" and the first
// group of a new GUID in its usual text form, such as (TEMP$)/1A2B3C4D.
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include <string>

// S_OK with *path set, or the failure of making the GUID (E_OUTOFMEMORY when
// the text could not be made).
HRESULT MakeControllerTempPath(std::basic_string<OLECHAR>* path) noexcept;
