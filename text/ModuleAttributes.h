#pragma once
// The module's six attribute flags: "dddddd", each '0' or '1', the first the
// lowest bit. A bad character fails the read; the flags before it stay set.
#include <windows.h>

#include "base/com/Utf16.h"
#include "core/Fault.h"

CStatus ReadModuleAttributes(Utf16View answer, ULONG& attributes);
